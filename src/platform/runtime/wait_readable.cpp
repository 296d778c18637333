// wait_readable.cpp: ppoll over a handful of descriptors.
#include "platform/runtime/wait_readable.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

namespace tarvox::runtime {

// The size check comes first because the pollfd array on the stack has only kMaxWaitedDescriptors
// slots; each entry asks for input only.
std::expected<Readable, int> wait_readable(std::span<const int> fds, std::optional<std::chrono::nanoseconds> timeout) {
  if (fds.size() > kMaxWaitedDescriptors) return std::unexpected(EINVAL);
  std::array<pollfd, kMaxWaitedDescriptors> polled{};
  for (std::size_t i = 0; i < fds.size(); ++i) polled[i] = {fds[i], POLLIN, 0};
  timespec limit{};
  if (timeout) {
    // A negative timeout becomes zero, so ppoll returns at once; 1.5e9 ns splits into tv_sec 1 and
    // tv_nsec 500000000.
    const auto ns = std::max<std::chrono::nanoseconds::rep>(0, timeout->count());
    limit.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    limit.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  }
  Readable readable;
  // A null signal mask leaves the thread's own mask in place during the wait.
  if (ppoll(polled.data(), fds.size(), timeout ? &limit : nullptr, nullptr) < 0) {
    if (errno == EINTR) return readable;
    return std::unexpected(errno);
  }
  for (std::size_t i = 0; i < fds.size(); ++i)
    if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) readable.set(i);
  return readable;
}

}  // namespace tarvox::runtime
