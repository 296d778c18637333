// fd.hpp: an owned file descriptor and the one loop that writes a whole text
// to a descriptor.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvox::files {

// A descriptor that is closed when its owner goes; negative means none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept;
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the one held and takes `fd`.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Writes all of `data`, going on after interruptions and short writes; the
// first error stops it and is given back.
std::expected<void, std::error_code> write_all(int fd, std::string_view data);

// How a write of lines went: the whole lines that went out, the bytes of the
// next one that went out too before an error stopped it, and that error.
struct LinesWritten {
  std::size_t lines = 0;
  std::size_t partial_bytes = 0;
  std::optional<std::error_code> error;
};

// Writes the lines (each with its own line feed) joined into writes of about
// 64 KiB, using `buffer` for the joining. The first error (a full disk, a
// closed pipe) stops it: a log writer can do nothing better than to lose the
// rest, and say how much that was.
LinesWritten write_lines(int fd, std::span<const std::string> lines, std::string& buffer);

// Writes `text` only when `fd` takes it at once (a stuck terminal or pipe
// never holds the caller); true when it was written whole.
bool write_if_ready(int fd, std::string_view text);

}  // namespace tarvox::files
