// The real program's first start against its configuration file: created with
// the defaults, a damaged one copied aside and replaced, a valid one kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "support/config_sample.hpp"
#include "support/data_home.hpp"
#include "support/process.hpp"

namespace tarvox {
namespace {

namespace fs = std::filesystem;
using testing::config_backups;
using testing::kDefaultFile;
using testing::read_file;
using testing::TempDataHome;
using testing::write_bytes;

// The result of one run of the program binary.
struct RunResult {
  int exit_code = -1;  // -1: killed after the time limit
  std::string output;  // standard output, then standard error
};

// Starts the program with its own data home and temporary folder and no
// display, and waits at most `limit` for it to end (killing it after that).
RunResult run_program(const TempDataHome& home, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const fs::path tmp = home.root() / "tmp";
  fs::create_directories(tmp);
  testing::SpawnOptions options;
  options.argv = {TT_BINARY};
  options.inherit_env = false;
  // The environment is built from scratch. The data home, HOME and TMPDIR all point inside the
  // temporary root, so files the program writes land there. NO_COLOR keeps the output plain for
  // text matching, and only PATH is carried over.
  options.env = {{"XDG_DATA_HOME", home.root().string()},
                 {"TMPDIR", tmp.string()},
                 {"HOME", home.root().string()},
                 {"NO_COLOR", "1"}};
  if (const char* path = std::getenv("PATH")) options.env.emplace("PATH", path);
  options.stdout_path = home.root() / "output.txt";
  options.stderr_path = home.root() / "errors.txt";
  auto app = testing::Process::spawn(options);
  if (!app) {
    ADD_FAILURE() << "could not start " << TT_BINARY << ": " << app.error();
    // A failed spawn returns the defaults, so exit_code stays -1 and the caller's exit check fails
    // as well.
    return {};
  }

  RunResult result;
  if (const auto status = app->wait(limit))
    result.exit_code = *status;
  else
    ADD_FAILURE() << "the program did not end within " << limit.count() << " s";
  // Both streams are joined, so a failure message shows everything the program printed.
  result.output = app->stdout_text() + app->stderr_text();
  return result;
}

TEST(StartupConfig, FirstStartCreatesExactlyTheDefaultFile) {
  TempDataHome home;
  const RunResult run = run_program(home);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_file(home.file()), kDefaultFile);
  // No temporary file may be left next to the configuration after the write.
  EXPECT_FALSE(fs::exists(home.folder() / "config.json.tmp"));
  EXPECT_TRUE(config_backups(home.folder()).empty());
}

TEST(StartupConfig, DamagedFileIsCopiedAsideAndReplacedByTheDefaults) {
  TempDataHome home;
  const std::string damaged =
      "{\n  \"hot_keys\": [],\n  \"tabs_order\": [\"Alice\"],\n  \"accounts\": 8,\n"
      "  \"x\": 10,\n  \"x\": 20\n}";
  write_bytes(home.file(), damaged);
  const RunResult run = run_program(home);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const auto found = config_backups(home.folder());
  ASSERT_EQ(found.size(), 1u) << run.output;
  EXPECT_EQ(read_file(found[0]), damaged);
  EXPECT_EQ(read_file(home.file()), kDefaultFile);
  EXPECT_NE(run.output.find("Config file corrupted, using defaults: duplicate field `x` at line 6 column 5"),
            std::string::npos)
      << run.output;
}

TEST(StartupConfig, ValidFileIsNotRewritten) {
  TempDataHome home;
  const std::string valid = R"({"hot_keys":[{"key":"F2","modifiers":["CTRL"],"action":"Exit"}],)"
                            R"("tabs_order":["Bob"],"accounts":3,"x":-20,"character_colors":{"Bob":4}})";
  write_bytes(home.file(), valid);
  // The inode and modification time are recorded before the run. A rewrite, even one with the same
  // bytes, would change one of them.
  struct stat before {};
  ASSERT_EQ(::stat(home.file().c_str(), &before), 0);
  const RunResult run = run_program(home);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(read_file(home.file()), valid);
  struct stat after {};
  ASSERT_EQ(::stat(home.file().c_str(), &after), 0);
  // An unchanged inode rules out the file being replaced through a new file.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_TRUE(config_backups(home.folder()).empty());
}

}  // namespace
}  // namespace tarvox
