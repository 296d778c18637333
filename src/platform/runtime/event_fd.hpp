// event_fd.hpp: a Linux event descriptor that one thread signals and another
// waits on beside its other descriptors (see wait_readable).
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/files/fd.hpp"
#include "platform/runtime/waker.hpp"

namespace tarvox::runtime {

class EventFd final : public Waker {
 public:
  EventFd() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  // Negative when the descriptor could not be made.
  int fd() const { return fd_.get(); }
  void signal() const {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(fd_.get(), &one, sizeof one);
  }
  void wake() override { signal(); }
  // Clears the count, so the next wait sleeps until the next signal.
  void drain() const {
    std::uint64_t count = 0;
    [[maybe_unused]] auto n = read(fd_.get(), &count, sizeof count);
  }

 private:
  files::UniqueFd fd_;
};

}  // namespace tarvox::runtime
