/*
 * Tests remove_old_logs, which deletes entries in one folder whose own modification time is more
 * than kLogMaxAge before the given now. Each test fills a TempDir with entries at chosen times,
 * makes one call, then checks which entries are left. The helpers act on a link itself, not on its
 * target, so a link is judged by its own time.
 */
#include "logging/cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_test_support.hpp"

namespace tarvox::logging {
namespace {

using namespace std::chrono;
using testing::TempDir;

constexpr auto kDay = hours(24);

// Sets the entry's own times (a link's, not its target's).
void set_mtime(const std::filesystem::path& path, system_clock::time_point when) {
  // Splits the nanosecond count into whole seconds and the remainder that timespec needs: for
  // example, 1'500'000'000 ns gives {1, 500'000'000}.
  const auto ns = duration_cast<nanoseconds>(when.time_since_epoch()).count();
  const timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // utimensat takes the access time first and then the modification time, and both are set to the
  // same instant here.
  const timespec times[2] = {t, t};
  // AT_SYMLINK_NOFOLLOW changes the link's own time. An ASSERT inside a void helper leaves only
  // the helper, not the test.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

bool entry_exists(const std::filesystem::path& path) {
  // symlink_status does not follow links, so a dangling link still counts as present, where
  // exists() would say false.
  return std::filesystem::symlink_status(path).type() != std::filesystem::file_type::not_found;
}

void make_file(const std::filesystem::path& path, system_clock::time_point mtime) {
  { std::ofstream(path) << "x"; }
  set_mtime(path, mtime);
}

TEST(RemoveOldLogs, DeletesOnlyWeekOldDotLogEntries) {
  TempDir dir;
  const auto now = system_clock::now();
  const auto old = now - 8 * kDay;
  const auto& d = dir.path;

  make_file(d / "old.log", old);
  make_file(d / "a.b.log", old);
  make_file(d / "recent.log", now - 6 * kDay);
  make_file(d / "upper.LOG", old);
  make_file(d / "other.txt", old);
  make_file(d / "old.log.bak", old);
  make_file(d / "tarvox_tabs.log.2020-01-01", now - 400 * kDay);
  make_file(d / ".log", old);  // the text after the last dot is "log"
  std::filesystem::create_directory(d / "folder.log");
  set_mtime(d / "folder.log", old);
  // A link's own age counts, not its target's.
  make_file(d / "fresh-target", now);
  std::filesystem::create_symlink(d / "fresh-target", d / "old-link.log");
  set_mtime(d / "old-link.log", old);
  make_file(d / "old-target", old);
  std::filesystem::create_symlink(d / "old-target", d / "new-link.log");

  remove_old_logs(d, now);

  // Only regular files and links whose name ends in lowercase ".log" and that are older than the
  // limit go; ".log" alone counts too.
  for (const char* gone : {"old.log", "a.b.log", "old-link.log", ".log"}) EXPECT_FALSE(entry_exists(d / gone)) << gone;
  // Suffixes other than lowercase ".log" stay, so the dated daily files stay even at 400 days old.
  // A directory stays, and so do link targets.
  for (const char* kept : {"recent.log", "upper.LOG", "other.txt", "old.log.bak", "tarvox_tabs.log.2020-01-01",
                           "folder.log", "fresh-target", "new-link.log", "old-target"})
    EXPECT_TRUE(entry_exists(d / kept)) << kept;
}

TEST(RemoveOldLogs, CutoffIsStrict) {
  TempDir dir;
  const auto now = system_clock::now();
  // An age of exactly kLogMaxAge is kept while one microsecond more is removed, so the comparison
  // is strictly "older than".
  make_file(dir.path / "exact.log", now - kLogMaxAge);
  make_file(dir.path / "past.log", now - kLogMaxAge - microseconds(1));
  remove_old_logs(dir.path, now);
  EXPECT_TRUE(std::filesystem::exists(dir.path / "exact.log"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "past.log"));
}

}  // namespace
}  // namespace tarvox::logging
