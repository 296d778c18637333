/*
 * Tests how data_dir picks the per-user data directory from XDG_DATA_HOME, then HOME, then the
 * password database. The rules are checked through an injected lookup, and the default lookup
 * through the real process environment.
 */
#include "platform/files/data_dir.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvox::files {
namespace {

namespace fs = std::filesystem;

// Restores an environment variable when it goes.
class EnvGuard {
 public:
  // The value is copied at construction because getenv's pointer may not survive a later setenv.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// An absolute XDG_DATA_HOME is used as is. A relative or empty one falls back to HOME plus
// .local/share, and an empty or unset HOME falls back to the database entry.
TEST(DataDir, XdgRuleWithTheUserDatabaseLast) {
  std::string db_home;
  // When getpwuid finds no entry, db_home stays empty and the last two rows expect no directory.
  if (passwd* pw = ::getpwuid(::getuid())) db_home = pw->pw_dir;

  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/data/home", "/home/u", fs::path("/data/home")},
      {"relative/data", "/home/u", fs::path("/home/u/.local/share")},
      {"", "/home/u", fs::path("/home/u/.local/share")},
      {nullptr, "/home/u", fs::path("/home/u/.local/share")},
      {nullptr, "", db_home.empty() ? std::nullopt : std::optional(fs::path(db_home) / ".local/share")},
      {nullptr, nullptr, db_home.empty() ? std::nullopt : std::optional(fs::path(db_home) / ".local/share")},
  };
  for (const auto& c : cases) {
    // Names other than the two variables read as unset.
    const auto env = [&c](const char* name) -> const char* {
      const std::string n = name;
      return n == "XDG_DATA_HOME" ? c.xdg : n == "HOME" ? c.home : nullptr;
    };
    EXPECT_EQ(data_dir(env), c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// The default lookup is the process environment.
TEST(DataDir, ReadsTheProcessEnvironment) {
  // The guard is made before setenv so the test's value is undone afterwards.
  EnvGuard xdg("XDG_DATA_HOME");
  ::setenv("XDG_DATA_HOME", "/from/env", 1);
  EXPECT_EQ(data_dir(), fs::path("/from/env"));
}

}  // namespace
}  // namespace tarvox::files
