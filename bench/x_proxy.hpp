// x_proxy.hpp: a pass-through between X clients and a server that counts
// round trips: every time the server answers after the client has written,
// the client was (or could have been) waiting, so one turn of the
// conversation is one round trip. The connection set-up counts as one.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace tarvox::bench {

class XProxy {
 public:
  // Listens on a free display number and forwards to `display` (":N").
  // Throws std::runtime_error when it cannot.
  explicit XProxy(const std::string& display);
  XProxy(const XProxy&) = delete;
  XProxy& operator=(const XProxy&) = delete;
  ~XProxy();

  // ":M", for DISPLAY.
  const std::string& display() const { return display_; }
  // Round trips over all connections so far.
  long round_trips() const { return turns_.load(); }

 private:
  void run();

  int upstream_number_ = 0;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::string display_;
  std::atomic<long> turns_{0};
  std::thread thread_;
};

}  // namespace tarvox::bench
