// console.cpp: the console writer.
#include "logging/console.hpp"

#include <unistd.h>

#include <cerrno>

namespace tarvox::logging {

void Console::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  while (!line.empty()) {
    const auto n = ::write(fd_, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    line.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace tarvox::logging
