// client_waits.cpp: poll and writev in front of the C library's, counting
// only on a thread that asked for it.
#include "client_waits.hpp"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace tarvox::bench {
namespace {

struct Counter {
  bool on = false;
  bool waiting = false;  // a wait is going on: no write since the last blocking read
  long waits = 0;
};
thread_local Counter counter;

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

ClientWaits::ClientWaits() { counter = Counter{true, false, 0}; }
ClientWaits::~ClientWaits() { counter.on = false; }
long ClientWaits::count() const { return counter.waits; }

}  // namespace tarvox::bench

using tarvox::bench::counter;

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto real = tarvox::bench::next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (!counter.on || timeout == 0) return real(fds, count, timeout);
  const int ready = real(fds, count, 0);
  if (ready != 0) return ready;
  if (!counter.waiting) ++counter.waits;
  counter.waiting = true;
  return real(fds, count, timeout);
}

extern "C" ssize_t writev(int fd, const iovec* vectors, int count) {
  static const auto real = tarvox::bench::next<ssize_t (*)(int, const iovec*, int)>("writev");
  counter.waiting = false;
  return real(fd, vectors, count);
}

extern "C" ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  static const auto real = tarvox::bench::next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
  counter.waiting = false;
  return real(fd, message, flags);
}
