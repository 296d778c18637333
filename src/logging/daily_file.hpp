// daily_file.hpp: appends lines to "<prefix>.<UTC date>" in a folder, moving
// to the next day's file with the first line written after UTC midnight.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "logging/format.hpp"
#include "platform/files/fd.hpp"

namespace tarvox::logging {

class DailyFile {
 public:
  using ClockFn = std::function<Clock::time_point()>;

  // Creates the folder when missing and opens today's file for appending;
  // the error is the cause, e.g. "Permission denied (os error 13)".
  static std::expected<DailyFile, std::string> open(
      std::filesystem::path folder, std::string prefix, ClockFn clock = [] { return Clock::now(); });

  DailyFile(DailyFile&&) noexcept = default;
  DailyFile& operator=(DailyFile&&) noexcept = default;

  // Writes the lines as they are (each carries its own line feed), all into
  // the file of the day at the moment of writing. If the next day's file
  // cannot be opened, lines go on into the current one. A line that cannot
  // be written (a full disk) is lost; the first such write is told on
  // standard error, and so is the number lost once writing works again. A
  // line is in the file whole or not at all.
  void write(std::span<const std::string> lines);
  void write(std::string_view line);

  std::filesystem::path current_path() const { return folder_ / (prefix_ + "." + date_); }

 private:
  DailyFile(std::filesystem::path folder, std::string prefix, ClockFn clock);
  std::expected<void, std::string> open_for(std::chrono::sys_days day);
  void note(std::string text);

  std::filesystem::path folder_;
  std::string prefix_;
  ClockFn clock_;
  std::chrono::sys_days day_{};
  std::string date_;
  std::string buffer_;  // a batch joined for one write
  files::UniqueFd fd_;
  std::uint64_t lost_ = 0;  // lines lost since writing last worked
  bool failing_ = false;
  std::string notes_;  // for standard error, once it takes them
};

}  // namespace tarvox::logging
