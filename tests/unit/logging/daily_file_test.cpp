#include "logging/daily_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "log_test_support.hpp"
#include "support/file_size_limit.hpp"
#include "support/piped_stream.hpp"

namespace tarvox::logging {
namespace {

using testing::lines_of;
using testing::read_file;
using testing::TempDir;
using testing::utc;

TEST(DailyFile, SwitchesWithTheFirstLineAfterUtcMidnight) {
  TempDir dir;
  const auto folder = dir.path / "tarvox_tabs" / "logs";  // created on open
  auto now = std::make_shared<Clock::time_point>(utc(2026, 12, 31, 23, 59, 59) + std::chrono::milliseconds(900));
  auto file = DailyFile::open(folder, "tarvox_tabs.log", [now] { return *now; });
  ASSERT_TRUE(file) << file.error();

  file->write("before midnight\n");
  *now = utc(2027, 1, 1, 0, 0, 0) + std::chrono::milliseconds(100);
  EXPECT_EQ(file->current_path(), folder / "tarvox_tabs.log.2026-12-31");  // nothing written yet today
  file->write("after midnight\n");
  file->write("later\n");

  EXPECT_EQ(read_file(folder / "tarvox_tabs.log.2026-12-31"), "before midnight\n");
  EXPECT_EQ(read_file(folder / "tarvox_tabs.log.2027-01-01"), "after midnight\nlater\n");
}

TEST(DailyFile, AppendsToTodaysExistingFile) {
  TempDir dir;
  const auto clock = [] { return utc(2026, 6, 1, 12); };
  {
    auto first = DailyFile::open(dir.path, "tarvox_tabs.log", clock);
    ASSERT_TRUE(first);
    first->write("one\n");
  }
  auto second = DailyFile::open(dir.path, "tarvox_tabs.log", clock);
  ASSERT_TRUE(second);
  second->write("two\n");
  EXPECT_EQ(lines_of(read_file(dir.path / "tarvox_tabs.log.2026-06-01")), (std::vector<std::string>{"one", "two"}));
}

// A disk that fills in the middle of a batch (a file size limit cuts the
// write short as a full disk does): the line cut short is taken back, so the
// file holds whole lines only. Standard error is told at the first failure
// and, once writing works again, how many lines were lost.
TEST(DailyFile, LinesThatCannotBeWrittenAreToldCountedAndNeverLeftHalf) {
  TempDir dir;
  auto file = DailyFile::open(dir.path, "tarvox_tabs.log", [] { return utc(2026, 6, 1, 12); });
  ASSERT_TRUE(file) << file.error();
  const auto path = dir.path / "tarvox_tabs.log.2026-06-01";
  tarvox::testing::PipedStream err(STDERR_FILENO);
  file->write("first line\n");
  {
    tarvox::testing::FileSizeLimit full(std::string("first line\n").size() + 5);
    const std::vector<std::string> batch{"second line\n", "third line\n"};
    file->write(batch);
    file->write("fourth line\n");
  }
  EXPECT_EQ(read_file(path), "first line\n");
  file->write("fifth line\n");
  EXPECT_EQ(read_file(path), "first line\nfifth line\n");
  EXPECT_EQ(err.take(), "writing the log file failed: \"" + path.string() +
                            "\": File too large (os error 27); log lines are lost until it works again\n"
                            "writing the log file works again: 3 log lines were lost\n");
}

TEST(DailyFile, OpenFailsWithTheCauseWhenTheFolderCannotExist) {
  TempDir dir;
  const auto blocker = dir.path / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  auto file = DailyFile::open(blocker / "logs", "tarvox_tabs.log");
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("os error"), std::string::npos) << file.error();
}

// Today's file must be a regular file of its own: a FIFO would hold the open
// until a reader came, a link would send the lines somewhere else.
TEST(DailyFile, TakesOnlyARegularFileAndNeverWaitsToOpen) {
  const auto clock = [] { return utc(2026, 6, 1, 12); };
  const std::string today = "tarvox_tabs.log.2026-06-01";
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& at, const std::filesystem::path& dir)> make;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"fifo", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "is a FIFO"},
      {"link to a file",
       [](const auto& at, const auto& dir) {
         { std::ofstream(dir / "elsewhere") << ""; }
         std::filesystem::create_symlink(dir / "elsewhere", at);
       },
       "is a symbolic link"},
      {"dangling link", [](const auto& at, const auto& dir) { std::filesystem::create_symlink(dir / "nothing", at); },
       "is a symbolic link"},
      {"directory", [](const auto& at, const auto&) { std::filesystem::create_directory(at); }, "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir.path / today, dir.path);
    auto file = DailyFile::open(dir.path, "tarvox_tabs.log", clock);  // returns at once: no reader is waited for
    ASSERT_FALSE(file);
    EXPECT_NE(file.error().find(c.cause), std::string::npos) << file.error();
    EXPECT_FALSE(std::filesystem::exists(dir.path / "nothing"));
    if (std::filesystem::exists(dir.path / "elsewhere")) {
      EXPECT_EQ(read_file(dir.path / "elsewhere"), "");
    }
  }
}

}  // namespace
}  // namespace tarvox::logging
