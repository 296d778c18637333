// limit_resizer.cpp: the least a bar can do to follow the window list, as the
// yardstick for ours. It maps one small undecorated window and, each time the
// root's _NET_CLIENT_LIST_STACKING changes, reads the list and resizes its
// window to the width of one tab per other client window (the bar's sizes,
// given on the command line), on one connection kept open. No process
// lookups, no threads, no drawing.
//
//   tt_limit_resizer TAB_WIDTH EXTRA_WIDTH HEIGHT
//     prints "ready WINDOW" once its window is mapped.
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bare_client.hpp"

namespace {

constexpr const char* kProgram = "tt_limit_resizer";

[[noreturn]] void die(const char* message) { tarvox::bench::die(kProgram, message); }

xcb_atom_t intern(xcb_connection_t* conn, std::string_view name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      conn, xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  if (reply == nullptr) die("cannot intern an atom");
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// The number of client windows other than `self`; -1 when unreadable.
int other_clients(xcb_connection_t* conn, xcb_window_t root, xcb_atom_t stacking, xcb_window_t self) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(conn, xcb_get_property(conn, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr);
  if (reply == nullptr) return -1;
  const int length = xcb_get_property_value_length(reply) / 4;
  const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
  int n = 0;
  for (int i = 0; i < length; ++i) n += windows[i] != self ? 1 : 0;
  std::free(reply);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) die("usage: tt_limit_resizer TAB_WIDTH EXTRA_WIDTH HEIGHT");
  const auto tab = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto extra = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto height = static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 10));

  const int signal_fd = tarvox::bench::end_signal_fd();
  const auto [conn, root] = tarvox::bench::connect_to_display(kProgram);
  const xcb_atom_t stacking = intern(conn, "_NET_CLIENT_LIST_STACKING");

  const std::uint32_t root_mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &root_mask);

  // Undecorated and above the others, as a bar is.
  const xcb_window_t window = xcb_generate_id(conn);
  std::uint32_t width = extra;
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, 100, 100, static_cast<std::uint16_t>(width), height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::uint32_t motif_hints[5] = {2, 0, 0, 0, 0};  // decorations: none
  const xcb_atom_t motif = intern(conn, "_MOTIF_WM_HINTS");
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, motif_hints);
  const xcb_atom_t above = intern(conn, "_NET_WM_STATE_ABOVE");
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, intern(conn, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);
  xcb_map_window(conn, window);
  xcb_flush(conn);
  std::printf("ready %u\n", window);
  std::fflush(stdout);

  for (;;) {
    pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {signal_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
      if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
        changed = changed || reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == stacking;
      std::free(event);
    }
    if (xcb_connection_has_error(conn) != 0) break;
    if (!changed) continue;
    const int others = other_clients(conn, root, stacking, window);
    if (others < 0) continue;
    const std::uint32_t wanted = tab * static_cast<std::uint32_t>(others) + extra;
    if (wanted == width) continue;
    width = wanted;
    xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_WIDTH, &width);
    xcb_flush(conn);
  }
  xcb_disconnect(conn);
  return 0;
}
