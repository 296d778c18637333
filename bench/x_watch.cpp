// x_watch.cpp: the reading thread and the waits.
#include "x_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/x11/reply.hpp"
#include "support/x_lookups.hpp"

namespace tarvox::bench {

namespace {
x11::Connection connect_or_throw(const std::string& display) {
  auto conn = x11::Connection::connect(display.c_str());
  // The message from the connection's error is kept in the exception text.
  if (!conn) throw std::runtime_error("XWatch: " + conn.error());
  return std::move(*conn);
}
}  // namespace

XWatch::XWatch(const std::string& display) : conn_(connect_or_throw(display)), stop_fd_(eventfd(0, EFD_CLOEXEC)) {
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
  // The checked form waits for the server's answer, so the selection is in place before the
  // reading thread starts.
  x11::request_error(conn_.get(), xcb_change_window_attributes_checked(conn_.get(), root(), XCB_CW_EVENT_MASK, &mask));
  thread_ = std::thread([this] { run(); });
}

XWatch::~XWatch() {
  std::uint64_t one = 1;
  // The write wakes the poll in run, which returns; join waits for it before the eventfd is
  // closed.
  [[maybe_unused]] auto n = write(stop_fd_, &one, sizeof one);
  thread_.join();
  close(stop_fd_);
}

xcb_atom_t XWatch::atom(std::string_view name) const { return testing::intern_atom(conn_.get(), name); }

// Sets this connection's mask on `window` to StructureNotify alone. The flush sends it at once,
// since no reply is awaited.
void XWatch::watch_structure(xcb_window_t window) {
  const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_.get(), window, XCB_CW_EVENT_MASK, &mask);
  conn_.flush();
}

void XWatch::follow_new_windows(bool on) {
  std::lock_guard lock(mutex_);
  follow_ = on;
}

// Events are only ever appended, so an index taken here stays valid and points at the first event
// after this call.
std::size_t XWatch::mark() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

std::optional<XEvent> XWatch::wait_for(std::size_t from, const std::function<bool(const XEvent&)>& match,
                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<XEvent> found;
  // The predicate advances `from` as it scans, so each wake-up looks only at events that arrived
  // since the last one. Returns nullopt when the timeout passes with no match.
  arrived_.wait_for(lock, timeout, [&] {
    for (; from < events_.size(); ++from)
      if (match(events_[from])) {
        found = events_[from];
        return true;
      }
    return false;
  });
  return found;
}

std::vector<XEvent> XWatch::since(std::size_t from) const {
  std::lock_guard lock(mutex_);
  // A start at or past the end gives an empty vector instead of an invalid range.
  if (from >= events_.size()) return {};
  return {events_.begin() + static_cast<std::ptrdiff_t>(from), events_.end()};
}

void XWatch::run() {
  xcb_connection_t* c = conn_.get();
  for (;;) {
    // The connection's descriptor and the stop event are polled together, so the destructor's
    // write ends the loop.
    pollfd fds[2] = {{conn_.fd(), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    bool any = false;
    // Drains every event already queued, so one wake-up may stamp several events.
    while (x11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      // The stamp is the time this thread read the event, not a time given by the server.
      const auto at = Clock::now();
      XEvent e{.at = at, .type = static_cast<std::uint8_t>(event->response_type & 0x7F)};
      bool follow = false;
      switch (e.type) {
        case XCB_CREATE_NOTIFY: {
          auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
          e.window = create->window;
          e.parent = create->parent;
          e.width = create->width;
          e.height = create->height;
          // Only CreateNotify may lead to a new selection.
          follow = true;
          break;
        }
        case XCB_CONFIGURE_NOTIFY: {
          auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event.get());
          e.window = configure->window;
          e.width = configure->width;
          e.height = configure->height;
          break;
        }
        case XCB_PROPERTY_NOTIFY: {
          auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
          e.window = property->window;
          e.atom = property->atom;
          break;
        }
        case XCB_MAP_NOTIFY:
          e.window = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
          break;
        default:
          break;
      }
      std::lock_guard lock(mutex_);
      // Only windows whose parent is the root are followed, and follow_ is read under the same
      // lock that follow_new_windows takes.
      if (follow && follow_ && e.parent == root()) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, e.window, XCB_CW_EVENT_MASK, &mask);
        conn_.flush();
      }
      events_.push_back(e);
      any = true;
    }
    // One notification per batch wakes every waiter, and each waiter rescans from its own index.
    if (any) arrived_.notify_all();
    // A broken connection ends the thread; later waits then run until their timeout.
    if (conn_.has_error()) return;
  }
}

}  // namespace tarvox::bench
