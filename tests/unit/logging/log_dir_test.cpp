/*
 * Tests log_directory, which reads XDG_DATA_HOME and HOME through an EnvFn and appends
 * tarvox_tabs/logs. When HOME is unset or empty, it falls back to the user database.
 */
#include "logging/log_dir.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <map>

namespace tarvox::logging {
namespace {

// The map is copied into the lambda, so the returned function keeps its own strings after the
// caller's map is gone.
EnvFn env_of(const std::map<std::string, std::string>& vars) {
  return [vars](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(LogDirectory, FollowsTheDataDirRule) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string folder;
  };
  // XDG_DATA_HOME is used only when it is an absolute path. Empty, relative and unset all fall
  // back to HOME/.local/share.
  const Case cases[] = {
      {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/tarvox_tabs/logs"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/share/tarvox_tabs/logs"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/tarvox_tabs/logs"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/tarvox_tabs/logs"},
  };
  for (const auto& c : cases) EXPECT_EQ(log_directory(env_of(c.vars)), c.folder);
}

TEST(LogDirectory, WithoutHomeUsesTheUserDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  // The test is skipped where the user database gives no home folder, since the expected path
  // could not be known then.
  if (entry == nullptr || entry->pw_dir == nullptr || *entry->pw_dir == '\0') GTEST_SKIP() << "no user entry";
  const std::filesystem::path home = entry->pw_dir;
  EXPECT_EQ(log_directory(env_of({})), home / ".local/share/tarvox_tabs/logs");
  EXPECT_EQ(log_directory(env_of({{"HOME", ""}})), home / ".local/share/tarvox_tabs/logs");
}

}  // namespace
}  // namespace tarvox::logging
