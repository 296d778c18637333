// x_proxy.cpp: abstract unix sockets (where xcb looks first), one poll loop.
#include "x_proxy.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace tarvox::bench {

namespace {

// Builds an abstract socket address: a leading zero byte, then the name. The length covers only
// the name's bytes with no terminator; for example, 600 gives the name "/tmp/.X11-unix/X600".
sockaddr_un abstract_address(int number, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

// Loops over partial writes. An error or a zero-byte write returns false, which callers treat as a
// closed connection.
bool write_all(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

// stoi on the text after the colon, so ":0" gives 0, and ":0.0" also gives 0 because stoi stops at
// the dot.
XProxy::XProxy(const std::string& display) : upstream_number_(std::stoi(display.substr(1))) {
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Tries numbers 600 to 699 and stops at the first one that binds.
  for (int number = 600; number < 700 && display_.empty(); ++number) {
    socklen_t length = 0;
    sockaddr_un address = abstract_address(number, length);
    // Numbers that already have a filesystem socket are skipped, so a server listening only there
    // is not shadowed.
    if (::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) continue;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) == 0) display_ = ":" + std::to_string(number);
  }
  if (display_.empty() || ::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("XProxy: no free display number");
  }
  // Written by the destructor to wake the poll in run.
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { run(); });
}

XProxy::~XProxy() {
  std::uint64_t one = 1;
  // The write wakes the poll in run; the join comes before the descriptors are closed because the
  // thread still polls them.
  [[maybe_unused]] auto n = ::write(stop_fd_, &one, sizeof one);
  thread_.join();
  ::close(stop_fd_);
  ::close(listen_fd_);
}

void XProxy::run() {
  struct Pair {
    int client = -1;
    int server = -1;
    // Set after each server read and cleared after each client read, so a reply arriving in
    // several reads counts as one turn; the connection set-up (client writes, server answers) is
    // the first.
    bool server_spoke_last = false;
  };
  std::vector<Pair> pairs;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    // Rebuilt on every pass: index 0 is the stop event, 1 the listener, and then a client and a
    // server entry for each pair.
    std::vector<pollfd> fds = {{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    for (const auto& p : pairs) {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    // A failed poll, for instance one interrupted by a signal, is simply retried.
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      Pair p;
      p.client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      p.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length = 0;
      sockaddr_un address = abstract_address(upstream_number_, length);
      // Each accepted client gets its own upstream connection; if accepting or connecting fails,
      // both ends are closed.
      if (p.client >= 0 && ::connect(p.server, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        pairs.push_back(p);
      } else {
        if (p.client >= 0) ::close(p.client);
        ::close(p.server);
      }
    }
    std::vector<Pair> open;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      Pair& p = pairs[i];
      bool alive = true;
      if (fds[2 + 2 * i].revents != 0) {
        ssize_t n = ::read(p.client, buffer.data(), buffer.size());
        alive = n > 0 && write_all(p.server, buffer.data(), n);
        p.server_spoke_last = false;
      }
      if (alive && fds[3 + 2 * i].revents != 0) {
        ssize_t n = ::read(p.server, buffer.data(), buffer.size());
        // Counted before the client can have read the answer.
        if (n > 0 && !p.server_spoke_last) ++turns_;
        alive = n > 0 && write_all(p.client, buffer.data(), n);
        p.server_spoke_last = true;
      }
      if (alive) {
        open.push_back(p);
      } else {
        ::close(p.client);
        ::close(p.server);
      }
    }
    // Pairs whose read hit end of file or an error, or whose write failed, were closed above and
    // are dropped here.
    pairs = std::move(open);
  }
  // On stop, every connection still open is closed.
  for (const auto& p : pairs) {
    ::close(p.client);
    ::close(p.server);
  }
}

}  // namespace tarvox::bench
