// linux.cpp: listing the game windows and activating one, over xcb.
#include "system/linux.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "logging/log.hpp"
#include "models/config.hpp"
#include "observers/utils.hpp"
#include "platform/x11/atoms.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/kept_connection.hpp"
#include "platform/x11/property.hpp"
#include "platform/x11/window_properties.hpp"
#include "system/listing_memory.hpp"
#include "system/window_listing.hpp"

namespace tarvox {

namespace {

constexpr auto kTarget = "tarvox_tabs::system::linux";

using x11::Atom;

// What is asked of each client window, in this order.
enum Fact : std::size_t { kPid, kTitle };

// A client window as the last listing saw it: whether it was a game window
// tells which of its properties to ask for before the new list is known.
struct SeenClient {
  xcb_window_t window;
  bool game;
};

// A client window and the process it names, as the last activation saw them.
struct OwnedClient {
  xcb_window_t window;
  std::optional<std::uint32_t> pid;
};

// The game windows in stacking order, bottom-most first. The clients of the
// last listing (`seen`) are asked about in the same round trip as the list
// itself, so an unchanged desktop lists in one round trip whatever the number
// of windows, and windows new since cost one more. The answers used are
// always those of the windows in the list just read.
std::vector<TabInstance> list_game_windows(const x11::Connection& connection, const x11::Atoms& atoms,
                                           std::vector<SeenClient>& seen) {
  xcb_connection_t* conn = connection.get();
  const xcb_window_t root = connection.root();

  x11::PropertyRequest active_request(conn, root, atoms[Atom::NetActiveWindow], XCB_ATOM_WINDOW, 1);
  x11::PropertyRequest clients_request(conn, root, atoms[Atom::NetClientListStacking], XCB_ATOM_WINDOW);
  x11::WindowProperties facts(conn,
                              {{atoms[Atom::NetWmPid], XCB_ATOM_CARDINAL}, {atoms[Atom::NetWmName], x11::any_type}});
  for (const SeenClient& client : seen) {
    facts.ask(client.window, kPid);
    if (client.game) facts.ask(client.window, kTitle);
  }
  const std::optional<xcb_window_t> active_window = x11::first_item32(active_request.take().get());
  const std::vector<xcb_window_t> clients = x11::items32(clients_request.take().get());
  // A window new since asks for its title with its pid: new windows are
  // mostly game windows opening, and their tab should not wait a round trip.
  std::unordered_set<xcb_window_t> known;
  for (const SeenClient& client : seen) known.insert(client.window);
  for (const xcb_window_t window : clients) {
    facts.ask(window, kPid);
    if (!known.contains(window)) facts.ask(window, kTitle);
  }
  if (active_window) facts.ask(*active_window, kPid);
  facts.receive();

  std::optional<std::uint32_t> active_pid;
  if (active_window) active_pid = x11::first_item32(facts.get(*active_window, kPid));

  // A process with many windows is looked up once.
  std::unordered_map<std::uint32_t, std::string> executables;
  std::vector<std::optional<std::uint32_t>> game_pids(clients.size());
  seen.clear();
  for (std::size_t i = 0; i < clients.size(); ++i) {
    auto pid = window_listing::window_pid(facts.get(clients[i], kPid));
    seen.push_back({clients[i], false});
    if (!pid) continue;
    auto [exe, fresh] = executables.try_emplace(*pid);
    if (fresh) exe->second = window_listing::process_executable(*pid);
    if (!window_listing::is_game_executable(exe->second)) {
      TT_DEBUG(kTarget, "Skipping window pid={} exec={}", *pid, exe->second);
      continue;
    }
    game_pids[i] = pid;
    seen.back().game = true;
    facts.ask(clients[i], kTitle);  // asked already, unless it was not a game window before
  }
  facts.receive();

  std::vector<TabInstance> tabs;
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (!game_pids[i]) continue;
    TabInstance tab;
    tab.id = *game_pids[i];
    tab.title = window_listing::window_title(facts.get(clients[i], kTitle), tab.id);
    tab.active = active_pid == tab.id;
    tab.char_name = parse_character_name(tab.title);
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

// The EWMH activation request for `window`, as a pager sends it.
void send_activation(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t active_atom, xcb_window_t window) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = active_atom;
  event.data.data32[0] = 2;  // source indication: a pager
  event.data.data32[1] = 0;  // timestamp: the current time
  event.data.data32[2] = 0;  // the requestor's active window: none
  xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

struct LinuxSystem::Connections {
  x11::KeptConnection listing{Atom::NetClientListStacking, Atom::NetActiveWindow, Atom::NetWmPid, Atom::NetWmName};
  x11::KeptConnection activation{Atom::NetWmPid, Atom::NetActiveWindow, Atom::NetClientListStacking};
  // The clients each last saw, guarded by its connection's use.
  std::vector<SeenClient> listing_clients;
  std::vector<OwnedClient> activation_clients;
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
    tabs = list_game_windows(use->connection(), use->atoms(), connections_->listing_clients);
    shrink_after_long_list(connections_->listing_clients);
  }
  return apply_tab_order(tabs, get_tabs_order());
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
  std::vector<OwnedClient>& seen = connections_->activation_clients;

  // As in a listing: the windows of the last call are asked about with the
  // list, so on an unchanged desktop the request waits for one round trip.
  x11::PropertyRequest clients_request(conn, root, atoms[Atom::NetClientListStacking], XCB_ATOM_WINDOW);
  x11::WindowProperties pids(conn, {{atoms[Atom::NetWmPid], XCB_ATOM_CARDINAL}});
  for (const OwnedClient& client : seen) pids.ask(client.window, 0);
  const std::vector<xcb_window_t> clients = x11::items32(clients_request.take().get());
  pids.ask(clients, 0);
  pids.receive();

  seen.clear();
  std::optional<xcb_window_t> target;
  for (const xcb_window_t window : clients) {
    const std::optional<std::uint32_t> owner = x11::first_item32(pids.get(window, 0));
    seen.push_back({window, owner});
    if (owner == pid && !target) target = window;
  }
  shrink_after_long_list(seen);
  if (!target) {
    TT_WARN(kTarget, "show_window: no window found for pid={}", pid);
    return;
  }
  send_activation(conn, root, atoms[Atom::NetActiveWindow], *target);
  // The connection stays open, so the server reads the request in turn; the
  // round trip that closing would need is paid once, when the instance goes.
  use->connection().flush();
}

}  // namespace tarvox
