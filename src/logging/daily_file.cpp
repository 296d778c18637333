// daily_file.cpp: the daily file, over plain descriptors opened with O_APPEND.
#include "logging/daily_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace tarvox::logging {
namespace {

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a full disk loses the line; nothing better to do from here
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

DailyFile::DailyFile(std::filesystem::path folder, std::string prefix, ClockFn clock)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), clock_(std::move(clock)) {}

DailyFile::DailyFile(DailyFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      prefix_(std::move(other.prefix_)),
      clock_(std::move(other.clock_)),
      day_(other.day_),
      date_(std::move(other.date_)),
      fd_(std::exchange(other.fd_, -1)) {}

DailyFile& DailyFile::operator=(DailyFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    folder_ = std::move(other.folder_);
    prefix_ = std::move(other.prefix_);
    clock_ = std::move(other.clock_);
    day_ = other.day_;
    date_ = std::move(other.date_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DailyFile::~DailyFile() {
  if (fd_ >= 0) ::close(fd_);
}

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
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(os_error(errno));
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  day_ = day;
  date_ = date;
  return {};
}

void DailyFile::write(std::span<const std::string> lines) {
  // Another day (also a clock set back) means another file.
  if (const auto today = std::chrono::floor<std::chrono::days>(clock_()); today != day_) {
    if (!open_for(today)) day_ = today;  // keep the old file; try again tomorrow, not per line
  }
  if (fd_ < 0) return;
  buffer_.clear();
  for (const auto& line : lines) {
    buffer_ += line;
    if (buffer_.size() >= 64 * 1024) {
      write_all(fd_, buffer_);
      buffer_.clear();
    }
  }
  write_all(fd_, buffer_);
}

void DailyFile::write(std::string_view line) {
  const std::string one(line);
  write(std::span<const std::string>(&one, 1));
}

}  // namespace tarvox::logging
