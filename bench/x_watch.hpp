// x_watch.hpp: X events as the benchmarks see them. A thread of its own reads
// a connection of its own and stamps every event on arrival, so a latency is
// the difference of two arrival times on one clock, whoever caused them.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/connection.hpp"

namespace tarvox::bench {

using Clock = std::chrono::steady_clock;

struct XEvent {
  Clock::time_point at;
  std::uint8_t type = 0;    // response type without the sent-event bit
  xcb_window_t window = 0;  // the window the event is about
  xcb_window_t parent = 0;  // CreateNotify: the parent
  xcb_atom_t atom = 0;      // PropertyNotify: the property
  std::uint16_t width = 0;  // CreateNotify, ConfigureNotify
  std::uint16_t height = 0;
};

class XWatch {
 public:
  // Connects to `display` and selects SubstructureNotify and PropertyChange
  // on its root. Throws std::runtime_error when it cannot connect.
  explicit XWatch(const std::string& display);
  XWatch(const XWatch&) = delete;
  XWatch& operator=(const XWatch&) = delete;
  ~XWatch();

  xcb_window_t root() const { return conn_.root(); }
  xcb_atom_t atom(std::string_view name) const;
  // StructureNotify on `window` (its resizes); a window created by a child of
  // root after `follow_new_windows(true)` is selected on arrival.
  void watch_structure(xcb_window_t window);
  void follow_new_windows(bool on);

  // Index of the next event to arrive: a start point for wait_for.
  std::size_t mark() const;
  // The first event at or after `from` that `match` accepts, waiting up to `timeout`.
  std::optional<XEvent> wait_for(std::size_t from, const std::function<bool(const XEvent&)>& match,
                                 std::chrono::milliseconds timeout) const;
  // Every event so far at or after `from` (a copy).
  std::vector<XEvent> since(std::size_t from) const;

 private:
  void run();

  x11::Connection conn_;
  int stop_fd_ = -1;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<XEvent> events_;
  bool follow_ = false;
  std::thread thread_;
};

}  // namespace tarvox::bench
