// linux.cpp: listing the game windows and activating one, over xcb.
#include "system/linux.hpp"

#include <optional>

#include "logging/log.hpp"
#include "models/config.hpp"
#include "observers/utils.hpp"
#include "platform/x11/atoms.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/kept_connection.hpp"
#include "platform/x11/property.hpp"
#include "system/window_listing.hpp"

namespace tarvox {

namespace {

constexpr auto kTarget = "tarvox_tabs::system::linux";

using x11::Atom;

// The game windows in stacking order, bottom-most first. Three round trips
// whatever the number of windows: the active window and the client list;
// every pid; every game window's title.
std::vector<TabInstance> list_game_windows(const x11::Connection& connection, const x11::Atoms& atoms) {
  xcb_connection_t* conn = connection.get();
  const xcb_window_t root = connection.root();
  const xcb_atom_t pid_atom = atoms[Atom::NetWmPid];

  x11::PropertyRequest active_request(conn, root, atoms[Atom::NetActiveWindow], XCB_ATOM_WINDOW, 1);
  x11::PropertyRequest clients_request(conn, root, atoms[Atom::NetClientListStacking], XCB_ATOM_WINDOW);
  const std::optional<xcb_window_t> active_window = x11::first_item32(active_request.take().get());
  const std::vector<xcb_window_t> clients = x11::items32(clients_request.take().get());

  std::optional<x11::PropertyRequest> active_pid_request;
  if (active_window) active_pid_request.emplace(conn, *active_window, pid_atom, XCB_ATOM_CARDINAL);
  std::vector<x11::PropertyRequest> pid_requests = x11::request_for_each(conn, clients, pid_atom, XCB_ATOM_CARDINAL);

  std::optional<std::uint32_t> active_pid;
  if (active_pid_request) active_pid = x11::first_item32(active_pid_request->take().get());

  std::vector<xcb_window_t> game_windows;
  std::vector<std::uint32_t> game_pids;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    auto pid = window_listing::window_pid(pid_requests[i].take().get());
    if (!pid) continue;
    std::string exe = window_listing::process_executable(*pid);
    if (!window_listing::is_game_executable(exe)) {
      TT_DEBUG(kTarget, "Skipping window pid={} exec={}", *pid, exe);
      continue;
    }
    game_windows.push_back(clients[i]);
    game_pids.push_back(*pid);
  }

  std::vector<x11::PropertyRequest> title_requests =
      x11::request_for_each(conn, game_windows, atoms[Atom::NetWmName], x11::any_type);
  std::vector<TabInstance> tabs;
  tabs.reserve(game_windows.size());
  for (std::size_t i = 0; i < game_windows.size(); ++i) {
    TabInstance tab;
    tab.id = game_pids[i];
    tab.title = window_listing::window_title(title_requests[i].take().get(), tab.id);
    tab.active = active_pid == tab.id;
    tab.char_name = parse_character_name(tab.title);
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

}  // namespace

struct LinuxSystem::Connections {
  x11::KeptConnection listing{Atom::NetClientListStacking, Atom::NetActiveWindow, Atom::NetWmPid, Atom::NetWmName};
  x11::KeptConnection activation{Atom::NetWmPid, Atom::NetActiveWindow, Atom::NetClientListStacking};
};

LinuxSystem::LinuxSystem() : connections_(std::make_shared<Connections>()) {}

std::vector<TabInstance> LinuxSystem::find_tab_instances() {
  std::vector<TabInstance> tabs;
  {
    auto use = connections_->listing.use();
    if (!use) {
      TT_WARN(kTarget, "Failed to connect to X11: {}", use.error());
      return {};
    }
    if (use->atoms()[Atom::NetClientListStacking] == XCB_ATOM_NONE) {
      TT_WARN(kTarget, "_NET_CLIENT_LIST_STACKING atom not available — is a compositor running?");
      use->drop();  // the atoms are interned again with the next connection
      return {};
    }
    tabs = list_game_windows(use->connection(), use->atoms());
  }
  return apply_tab_order(tabs, get_config().tabs_order);
}

void LinuxSystem::show_window(std::uint32_t pid) {
  auto use = connections_->activation.use();
  if (!use) {
    TT_WARN(kTarget, "show_window: failed to connect to X11: {}", use.error());
    return;
  }
  const x11::Atoms& atoms = use->atoms();
  if (atoms[Atom::NetClientListStacking] == XCB_ATOM_NONE) {
    use->drop();
    return;
  }
  xcb_connection_t* conn = use->connection().get();
  const xcb_window_t root = use->connection().root();

  const std::vector<xcb_window_t> clients = x11::get_window_list(conn, root, atoms[Atom::NetClientListStacking]);
  std::vector<x11::PropertyRequest> pid_requests =
      x11::request_for_each(conn, clients, atoms[Atom::NetWmPid], XCB_ATOM_CARDINAL);
  std::optional<xcb_window_t> target;
  for (std::size_t i = 0; i < clients.size() && !target; ++i) {
    if (x11::first_item32(pid_requests[i].take().get()) == pid) target = clients[i];
  }
  if (!target) {
    TT_WARN(kTarget, "show_window: no window found for pid={}", pid);
    return;
  }

  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = *target;
  event.type = atoms[Atom::NetActiveWindow];
  event.data.data32[0] = 2;  // source indication: a pager
  event.data.data32[1] = 0;  // timestamp: the current time
  event.data.data32[2] = 0;  // the requestor's active window: none
  xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  // The connection stays open, so the server reads the request in turn; the
  // round trip that closing would need is paid once, when the instance goes.
  use->connection().flush();
}

}  // namespace tarvox
