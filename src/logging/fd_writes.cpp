// fd_writes.cpp: the write loops.
#include "logging/fd_writes.hpp"

#include <unistd.h>

#include <cerrno>

namespace tarvox::logging {

// write may take fewer bytes than asked, so each pass drops what went out and sends the rest;
// EINTR retries, and any other error returns.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A line is appended whole before the size check, so one write can pass 64 KiB by up to one line;
// the remainder goes out after the loop.
void write_lines(int fd, std::span<const std::string> lines, std::string& buffer) {
  constexpr std::size_t kJoined = 64 * 1024;
  buffer.clear();
  for (const auto& line : lines) {
    buffer += line;
    if (buffer.size() >= kJoined) {
      write_all(fd, buffer);
      buffer.clear();
    }
  }
  write_all(fd, buffer);
}

}  // namespace tarvox::logging
