// fd.cpp: the descriptor owner and the write loop.
#include "platform/files/fd.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvox::files {

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(std::exchange(other.fd_, -1));
  return *this;
}

UniqueFd::~UniqueFd() { reset(); }

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::system_category()));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void write_lines(int fd, std::span<const std::string> lines, std::string& buffer) {
  constexpr std::size_t kJoined = 64 * 1024;
  buffer.clear();
  for (const auto& line : lines) {
    buffer += line;
    if (buffer.size() >= kJoined) {
      (void)write_all(fd, buffer);
      buffer.clear();
    }
  }
  (void)write_all(fd, buffer);
}

}  // namespace tarvox::files
