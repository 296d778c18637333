// linux.cpp: the observer thread over xcb. Between events it waits on the X
// connection and on a wake-up descriptor, so it reacts at once and never
// wakes while nothing happens.
#include "observers/linux.hpp"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "logging/log.hpp"
#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "platform/x11/atoms.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/reply.hpp"
#include "system/linux.hpp"

namespace tarvox {

namespace {

constexpr auto kTarget = "tarvox_tabs::observer";

using x11::Atom;

// Blocks until the X connection has input or the wake signal fired.
void wait_for_work(int x_fd, const runtime::EventFd& wake) {
  const int fds[] = {x_fd, wake.fd()};
  if (const auto readable = runtime::wait_readable(fds); readable && (*readable)[1]) wake.drain();
}

// The changed root property of a notification, if it is one (an atom that
// could not be interned is 0, which no notification carries).
xcb_atom_t changed_property(const xcb_generic_event_t& event) {
  if ((event.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return XCB_ATOM_NONE;
  return reinterpret_cast<const xcb_property_notify_event_t&>(event).atom;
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
  const xcb_atom_t active_window = atoms[Atom::NetActiveWindow];
  const xcb_atom_t client_list = atoms[Atom::NetClientListStacking];

  LinuxSystem system;
  KnownWindows known;

  {
    const std::vector<TabInstance> listing = system.find_tab_instances();
    const std::uint64_t timestamp = now_millis();
    for (const auto& tab : listing) {
      known.windows.insert_or_assign(tab.id, tab.clone());
      if (tab.active) known.last_active = tab.id;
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
    const xcb_atom_t changed = changed_property(*event);
    if (changed == XCB_ATOM_NONE || (changed != active_window && changed != client_list)) continue;
    // A window manager answers one change with a burst of notifications; the
    // listing reads the server as it is now, so it covers every one already
    // queued. What comes later gets a listing of its own.
    bool active_window_changed = changed == active_window;
    while (x11::Reply<xcb_generic_event_t> queued{xcb_poll_for_event(conn)}) {
      const xcb_atom_t also = changed_property(*queued);
      active_window_changed = active_window_changed || (also != XCB_ATOM_NONE && also == active_window);
    }
    const std::vector<TabInstance> listing = system.find_tab_instances();
    ListingChanges changes = compare_listings(known, listing, now_millis(), active_window_changed);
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

ListingChanges compare_listings(const KnownWindows& known, const std::vector<TabInstance>& listing,
                                std::uint64_t timestamp, bool active_window_changed) {
  ListingChanges out;
  WindowTable& current = out.current.windows;
  for (const auto& tab : listing) current.insert_or_assign(tab.id, tab.clone());

  for (const auto& [id, tab] : current) {
    if (!known.windows.contains(id)) out.events.emplace_back(observer::WindowCreated{id, tab.title, id, timestamp});
  }
  for (const auto& [id, tab] : known.windows) {
    if (!current.contains(id)) out.events.emplace_back(observer::WindowDestroyed{id, timestamp});
  }

  // An activation comes from the game window last seen active, through any
  // number of listings without one: a window manager clears the active
  // window for a moment between two windows, and a player visits other
  // windows (a chat, a browser) between two games. Naming no window there
  // would leave the one left flagged active beside the new one. A window
  // that has gone is never named; a window that gets the focus back comes
  // from itself.
  std::optional<std::uint32_t> last_active = known.last_active;
  if (last_active && !current.contains(*last_active)) last_active.reset();
  const auto active = std::ranges::find_if(current, [](const auto& entry) { return entry.second.active; });
  if (active != current.end()) {
    const std::uint32_t id = active->first;
    const auto before = known.windows.find(id);
    // A new window that already has the focus (a window manager focuses a
    // new window, and the listing often comes after it did) is activated
    // too; nothing is while the last listing was empty. So is one that had
    // the focus already when the active window changed meanwhile: a switch
    // of ours may have gone to another window and come back before this
    // listing, and the bus holds what that switch reported.
    const bool newly_active = before == known.windows.end() || !before->second.active;
    if (!known.windows.empty() && (newly_active || active_window_changed))
      out.events.emplace_back(observer::WindowActivated{id, last_active, timestamp});
    last_active = id;
  }
  out.current.last_active = last_active;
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
