// daily_file.cpp: the daily file, over plain descriptors opened with O_APPEND.
#include "logging/daily_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace tarvox::logging {
namespace {

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

std::string not_regular(const std::filesystem::path& path, const struct stat& st) {
  const char* what = S_ISLNK(st.st_mode)    ? "a symbolic link"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISDIR(st.st_mode)  ? "a directory"
                                            : "not a regular file";
  return fmt::format("{} is {}", quote_text(path.string()), what);
}

}  // namespace

DailyFile::DailyFile(std::filesystem::path folder, std::string prefix, ClockFn clock)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), clock_(std::move(clock)) {}

std::expected<DailyFile, std::string> DailyFile::open(std::filesystem::path folder, std::string prefix, ClockFn clock) {
  DailyFile file(std::move(folder), std::move(prefix), std::move(clock));
  if (auto opened = file.open_for(std::chrono::floor<std::chrono::days>(file.clock_())); !opened)
    return std::unexpected(opened.error());
  return file;
}

std::expected<void, std::string> DailyFile::open_for(std::chrono::sys_days day) {
  const auto date = format_date(day);
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);  // the open below reports what matters
  const auto path = folder_ / (prefix_ + "." + date);
  // Only a regular file of its own: a link is not followed, and a FIFO or a
  // device is not waited on (the open would wait for a reader).
  files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!fd) {
    const int err = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return std::unexpected(not_regular(path, st));
    return std::unexpected(os_error(err));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(not_regular(path, st));
  ::fcntl(fd.get(), F_SETFL, O_WRONLY | O_APPEND);  // writes to the disk may wait as they always do
  fd_ = std::move(fd);
  day_ = day;
  date_ = date;
  return {};
}

void DailyFile::write(std::span<const std::string> lines) {
  // Another day (also a clock set back) means another file.
  if (const auto today = std::chrono::floor<std::chrono::days>(clock_()); today != day_) {
    if (!open_for(today)) day_ = today;  // keep the old file; try again tomorrow, not per line
  }
  if (!fd_ || lines.empty()) return;
  const auto written = files::write_lines(fd_.get(), lines, buffer_);
  if (written.error) {
    // Half a line would run into the next one written: take it back.
    if (struct stat st{}; written.partial_bytes > 0 && ::fstat(fd_.get(), &st) == 0)
      (void)::ftruncate(fd_.get(), st.st_size - static_cast<off_t>(written.partial_bytes));
    lost_ += lines.size() - written.lines;
    if (!failing_)
      note(fmt::format("writing the log file failed: {}: {}; log lines are lost until it works again\n",
                       quote_text(current_path().string()), os_error(written.error->value())));
    failing_ = true;
  } else if (failing_) {
    note(fmt::format("writing the log file works again: {} log lines were lost\n", lost_));
    failing_ = false;
    lost_ = 0;
  }
  note({});
}

void DailyFile::note(std::string text) {
  // Standard error may be as stuck as a paused terminal: what it cannot take
  // at once waits for the next batch.
  notes_ += text;
  if (!notes_.empty() && files::write_if_ready(STDERR_FILENO, notes_)) notes_.clear();
}

void DailyFile::write(std::string_view line) {
  const std::string one(line);
  write(std::span<const std::string>(&one, 1));
}

}  // namespace tarvox::logging
