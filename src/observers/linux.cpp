// linux.cpp: the observer thread over xcb. Between events it waits on the X
// connection and on a wake-up descriptor, so it reacts at once and never
// wakes while nothing happens.
#include "observers/linux.hpp"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ranges>
#include <span>
#include <system_error>

#include "logging/log.hpp"
#include "platform/runtime/event_fd.hpp"
#include "platform/x11/atoms.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/reply.hpp"
#include "system/linux.hpp"

namespace tarvox {

namespace {

constexpr auto kTarget = "tarvox_tabs::observer";

using x11::Atom;

// How long a listing without an active window waits for the window manager
// to name the next one: one poll period of a loop that lists every 50 ms,
// which would not have seen the gap either.
constexpr auto kGapLimit = std::chrono::milliseconds(50);

// Blocks until the X connection has input or the wake signal fired.
void wait_for_work(int x_fd, const runtime::EventFd& wake) {
  pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  if (::poll(fds, 2, -1) > 0 && fds[1].revents != 0) wake.drain();
}

std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

// Waits up to `timeout` for input on the X connection; false when none came
// or the thread is asked to stop (the signal stays set for the main wait).
bool wait_for_input(int x_fd, const runtime::EventFd& wake, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake.fd(), POLLIN, 0}};
  return ::poll(fds, 2, static_cast<int>(timeout.count())) > 0 && fds[1].revents == 0;
}

// Waits until the server has sent nothing for `kQuiet`, at most `kSettleLimit`
// in all, taking every notification that comes meanwhile. A window manager
// answers one switch with a burst (the stacking order, then focus, then the
// active window), and a listing in the middle of it competes with the
// window manager for the server and only repeats itself a moment later.
void settle(xcb_connection_t* conn, int x_fd, const runtime::EventFd& wake) {
  constexpr auto kQuiet = std::chrono::milliseconds(1);
  constexpr auto kSettleLimit = std::chrono::milliseconds(20);
  const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
  for (;;) {
    while (x11::Reply<xcb_generic_event_t> waiting{xcb_poll_for_event(conn)}) {
    }
    const auto left = time_left(deadline);
    if (left.count() <= 0 || xcb_connection_has_error(conn) != 0) return;
    if (!wait_for_input(x_fd, wake, std::min(left, kQuiet))) return;
  }
}

// A change of one of the watched root properties (an atom that could not be
// interned is 0, which no notification carries).
bool is_watched_change(const xcb_generic_event_t& event, std::span<const xcb_atom_t> watched) {
  if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto& change = reinterpret_cast<const xcb_property_notify_event_t&>(event);
  return change.atom != XCB_ATOM_NONE && std::ranges::find(watched, change.atom) != watched.end();
}

// Waits, until `deadline` at most, for the next change of a watched root
// property; false when none came by then (a later one stays queued for the
// main loop), the connection broke or the thread is asked to stop.
bool wait_for_change(xcb_connection_t* conn, int x_fd, const runtime::EventFd& wake,
                     std::span<const xcb_atom_t> watched, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = time_left(deadline);
    if (left.count() <= 0 || xcb_connection_has_error(conn) != 0) return false;
    while (x11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(conn)}) {
      if (is_watched_change(*event, watched)) return true;
    }
    if (!wait_for_input(x_fd, wake, left)) return false;
  }
}

// The listing shows no active window where the last one showed one.
bool lost_active_window(const WindowTable& known, const std::vector<TabInstance>& listing) {
  const auto active = [](const auto& tab) { return tab.active; };
  return std::ranges::any_of(known | std::views::values, active) && std::ranges::none_of(listing, active);
}

void report(LinuxObserver::Callbacks& callbacks, const ObserverEvent& event) {
  if (const auto* created = std::get_if<observer::WindowCreated>(&event)) {
    TT_DEBUG(kTarget, "WindowCreated pid={}", created->window_id);
  } else if (const auto* destroyed = std::get_if<observer::WindowDestroyed>(&event)) {
    TT_DEBUG(kTarget, "WindowDestroyed pid={}", destroyed->window_id);
  }
  notify_callbacks(callbacks, event);
}

void replace_table(LinuxObserver::Windows& windows, const std::vector<TabInstance>& listing, bool clear) {
  std::lock_guard lock(windows.mutex);
  if (clear) windows.table.clear();
  for (const auto& tab : listing) windows.table.insert_or_assign(tab.id, tab.clone());
}

void observe(LinuxObserver::Callbacks& callbacks, LinuxObserver::Windows& windows, std::atomic<bool>& running,
             const runtime::EventFd& wake) {
  auto connection = x11::Connection::connect();
  if (!connection) {
    TT_WARN(kTarget, "Linux X11 connect failed: {} — falling back to no observer", connection.error());
    running.exchange(false);
    return;
  }
  xcb_connection_t* conn = connection->get();
  const xcb_window_t root = connection->root();

  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
  connection->flush();
  const auto atoms = x11::Atoms::intern(conn, {Atom::NetActiveWindow, Atom::NetClientListStacking});
  const std::array<xcb_atom_t, 2> watched = {atoms[Atom::NetActiveWindow], atoms[Atom::NetClientListStacking]};

  LinuxSystem system;
  WindowTable known;

  {
    const std::vector<TabInstance> listing = system.find_tab_instances();
    const std::uint64_t timestamp = now_millis();
    for (const auto& tab : listing) {
      known.insert_or_assign(tab.id, tab.clone());
      notify_callbacks(callbacks, observer::WindowCreated{tab.id, tab.title, tab.id, timestamp});
    }
    replace_table(windows, listing, false);
  }
  TT_INFO(kTarget, "Linux X11 observer started");

  while (running.load()) {
    x11::Reply<xcb_generic_event_t> event(xcb_poll_for_event(conn));
    if (!event) {
      if (connection->has_error()) {
        TT_WARN(kTarget, "X11 connection error");
        break;
      }
      wait_for_work(connection->fd(), wake);
      continue;
    }
    if (!is_watched_change(*event, watched)) continue;
    // The listing reads the server as it is now, so it covers every change
    // whose notification comes before it.
    settle(conn, connection->fd(), wake);
    std::vector<TabInstance> listing = system.find_tab_instances();

    // A window manager moving the focus clears the active window for a
    // moment (openbox for up to a few milliseconds) before it names the new
    // one. A listing in that gap is no state of the desktop: it would report
    // the switch as coming from no window. Wait for the next change and list
    // again; no active window is real when it outlasts kGapLimit.
    const auto gap_deadline = std::chrono::steady_clock::now() + kGapLimit;
    while (lost_active_window(known, listing) && running.load() &&
           wait_for_change(conn, connection->fd(), wake, watched, gap_deadline)) {
      settle(conn, connection->fd(), wake);
      listing = system.find_tab_instances();
    }

    ListingChanges changes = compare_listings(known, listing, now_millis());
    for (const auto& e : changes.events) report(callbacks, e);
    replace_table(windows, listing, true);
    known = std::move(changes.current);
  }
  TT_INFO(kTarget, "Linux X11 observer stopped");
}

void run_x11_observer(std::shared_ptr<LinuxObserver::Callbacks> callbacks,
                      std::shared_ptr<LinuxObserver::Windows> windows, std::shared_ptr<std::atomic<bool>> running,
                      std::shared_ptr<runtime::EventFd> wake) {
  ::pthread_setname_np(::pthread_self(), "linux-observer");
  // Nothing may leave the thread: a callback that throws ends the watch.
  try {
    observe(*callbacks, *windows, *running, *wake);
  } catch (const std::exception& e) {
    running->exchange(false);
    TT_ERROR(kTarget, "Linux X11 observer failed: {}", e.what());
  } catch (...) {
    running->exchange(false);
    TT_ERROR(kTarget, "Linux X11 observer failed: {}", "unknown error");
  }
}

}  // namespace

ListingChanges compare_listings(const WindowTable& known, const std::vector<TabInstance>& listing,
                                std::uint64_t timestamp) {
  ListingChanges out;
  for (const auto& tab : listing) out.current.insert_or_assign(tab.id, tab.clone());

  for (const auto& [id, tab] : out.current) {
    if (!known.contains(id)) out.events.emplace_back(observer::WindowCreated{id, tab.title, id, timestamp});
  }
  for (const auto& [id, tab] : known) {
    if (!out.current.contains(id)) out.events.emplace_back(observer::WindowDestroyed{id, timestamp});
  }
  if (!known.empty()) {
    std::optional<std::uint32_t> previous;
    for (const auto& [id, tab] : known) {
      if (tab.active) {
        previous = id;
        break;
      }
    }
    // A new window that already has the focus (a window manager focuses a
    // new window, and the listing often comes after it did) is activated
    // too: otherwise the window it took the focus from stays flagged active.
    for (const auto& [id, tab] : out.current) {
      auto before = known.find(id);
      if (tab.active && (before == known.end() || !before->second.active))
        out.events.emplace_back(observer::WindowActivated{id, previous, timestamp});
    }
  }
  return out;
}

void notify_callbacks(LinuxObserver::Callbacks& callbacks, const ObserverEvent& event) {
  std::lock_guard lock(callbacks.mutex);
  for (auto& callback : callbacks.list) callback(ObserverEvent(event));
}

LinuxObserver::LinuxObserver()
    : callbacks_(std::make_shared<Callbacks>()),
      windows_(std::make_shared<Windows>()),
      running_(std::make_shared<std::atomic<bool>>(false)) {}

LinuxObserver::~LinuxObserver() {
  if (thread_ && thread_->joinable()) thread_->detach();
}

std::expected<void, ObserverError> LinuxObserver::initialize() { return {}; }

std::expected<void, ObserverError> LinuxObserver::start_observing() {
  if (running_->load()) return std::unexpected(ObserverError::already_initialized());
  running_->exchange(true);
  try {
    auto wake = std::make_shared<runtime::EventFd>();
    if (wake->fd() < 0) throw std::system_error(errno, std::system_category());
    std::thread thread(run_x11_observer, callbacks_, windows_, running_, wake);
    if (thread_ && thread_->joinable()) thread_->detach();
    thread_ = std::move(thread);
    wake_ = std::move(wake);
  } catch (const std::system_error& e) {
    // Nothing runs, so nothing is observing: a later start may try again.
    running_->exchange(false);
    return std::unexpected(ObserverError::system(IoError{e.code()}.display()));
  }
  return {};
}

std::expected<void, ObserverError> LinuxObserver::stop_observing() {
  running_->exchange(false);
  if (wake_) wake_->signal();
  return {};
}

bool LinuxObserver::is_observing() const { return running_->load(); }

void LinuxObserver::register_callback(ObserverCallback callback) {
  std::lock_guard lock(callbacks_->mutex);
  callbacks_->list.push_back(std::move(callback));
}

std::expected<std::vector<TabInstance>, ObserverError> LinuxObserver::get_windows() {
  std::lock_guard lock(windows_->mutex);
  std::vector<TabInstance> out;
  out.reserve(windows_->table.size());
  for (const auto& [id, tab] : windows_->table) out.push_back(tab.clone());
  return out;
}

std::expected<std::optional<TabInstance>, ObserverError> LinuxObserver::get_window(std::uint32_t window_id) {
  std::lock_guard lock(windows_->mutex);
  auto it = windows_->table.find(window_id);
  if (it == windows_->table.end()) return std::optional<TabInstance>();
  return std::optional<TabInstance>(it->second.clone());
}

std::expected<void, ObserverError> LinuxObserver::cleanup() { return stop_observing(); }

}  // namespace tarvox
