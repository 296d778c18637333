// fd.cpp: the descriptor owner and the write loop.
#include "platform/files/fd.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvox::files {

// Takes over the other's descriptor and leaves it at -1, so the other's destructor closes nothing.
UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The descriptor held before is closed through reset, and the other is left at -1. On a
  // self-move, the exchange sets fd_ to -1 first, so reset closes nothing and puts the same value
  // back.
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset(int fd) {
  // Only a non-negative value is closed, so an empty owner or one that was moved from does no
  // system call.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

// bytes counts what the descriptor accepted even when error is set, so write_lines can tell how
// far a failed write got.
struct BytesWritten {
  std::size_t bytes = 0;
  std::optional<std::error_code> error;
};

// Writes all of `data` it can, going on after interruptions and short writes.
BytesWritten write_bytes(int fd, std::string_view data) {
  BytesWritten out;
  while (out.bytes < data.size()) {
    // Each call writes only what is still left, starting at out.bytes, so a short write is
    // followed by another call for the rest.
    const auto n = ::write(fd, data.data() + out.bytes, data.size() - out.bytes);
    if (n < 0) {
      // An interrupted call is retried from the same offset.
      if (errno == EINTR) continue;
      out.error = std::error_code(errno, std::system_category());
      return out;
    }
    out.bytes += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view data) {
  if (auto written = write_bytes(fd, data); written.error) return std::unexpected(*written.error);
  return {};
}

LinesWritten write_lines(int fd, std::span<const std::string> lines, std::string& buffer) {
  constexpr std::size_t kJoined = 64 * 1024;
  LinesWritten out;
  std::size_t first = 0;  // the first line in the buffer
  // Writes the joined buffer, which holds lines first..end-1. On an error it counts the whole
  // lines that went out. For example, with lines of 10 and 20 bytes and 25 written, the first line
  // counts and partial_bytes is 15.
  auto write_joined = [&](std::size_t end) {
    const auto written = write_bytes(fd, buffer);
    // Cleared whatever the result, so the caller's buffer is empty afterwards and its capacity is
    // reused.
    buffer.clear();
    if (!written.error) {
      out.lines = end;
      first = end;
      return true;
    }
    std::size_t left = written.bytes;
    for (std::size_t i = first; i < end && left >= lines[i].size(); ++i) {
      left -= lines[i].size();
      ++out.lines;
    }
    out.partial_bytes = left;
    out.error = written.error;
    return false;
  };
  buffer.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    buffer += lines[i];
    // Flushes once the buffer reaches 64 KiB, so a write may be larger. Two 40 KiB lines go out as
    // one 80 KiB write.
    if (buffer.size() >= kJoined && !write_joined(i + 1)) return out;
  }
  // Whatever is left under 64 KiB goes out last; any error is already recorded in out.
  if (!buffer.empty()) write_joined(lines.size());
  return out;
}

bool write_if_ready(int fd, std::string_view text) {
  pollfd out{fd, POLLOUT, 0};
  // A timeout of 0 makes poll return at once. Anything but one ready descriptor with POLLOUT set
  // gives false without writing.
  if (::poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return false;
  return write_bytes(fd, text).bytes == text.size();
}

}  // namespace tarvox::files
