// limit_switcher.cpp: the least a hotkey switcher can do, as the yardstick
// for ours. It grabs alt+shift+1 on the root (with the CapsLock and NumLock
// variants, as ours does) and, on each press, sends the window manager the
// activation request for the next of the windows named on its command line,
// on one connection kept open. No listing, no threads, no queues.
//
//   tt_limit_switcher WINDOW...   prints "ready" once the grabs are held.
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bare_client.hpp"

namespace {

constexpr std::uint32_t kKeysym1 = 0x31;

constexpr const char* kProgram = "tt_limit_switcher";

[[noreturn]] void die(const char* message) { tarvox::bench::die(kProgram, message); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<xcb_window_t> windows;
  for (int i = 1; i < argc; ++i) windows.push_back(static_cast<xcb_window_t>(std::strtoul(argv[i], nullptr, 0)));
  if (windows.empty()) die("no windows given");

  const int signal_fd = tarvox::bench::end_signal_fd();
  const auto [conn, root] = tarvox::bench::connect_to_display(kProgram);

  static constexpr char kActive[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom_reply =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, sizeof kActive - 1, kActive), nullptr);
  if (atom_reply == nullptr) die("cannot intern _NET_ACTIVE_WINDOW");
  const xcb_atom_t active_atom = atom_reply->atom;
  std::free(atom_reply);

  xcb_key_symbols_t* keysyms = xcb_key_symbols_alloc(conn);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keysyms, kKeysym1);
  if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) die("no key code for 1");
  const xcb_keycode_t key = codes[0];
  std::free(codes);
  xcb_key_symbols_free(keysyms);

  const std::uint16_t base = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
  const std::uint16_t lock = XCB_MOD_MASK_LOCK, num_lock = XCB_MOD_MASK_2;
  for (std::uint16_t locks : {std::uint16_t{0}, lock, num_lock, static_cast<std::uint16_t>(lock | num_lock)}) {
    auto cookie = xcb_grab_key_checked(conn, 1, root, static_cast<std::uint16_t>(base | locks), key,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(conn, cookie)) {
      std::free(error);
      die("the key is grabbed by another client");
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::size_t next = 0;
  for (;;) {
    pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {signal_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
      if ((event->response_type & 0x7F) == XCB_KEY_PRESS) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = windows[next];
        message.type = active_atom;
        message.data.data32[0] = 2;  // source: a pager
        xcb_send_event(conn, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(conn);
        next = (next + 1) % windows.size();
      }
      std::free(event);
    }
    if (xcb_connection_has_error(conn) != 0) break;
  }
  xcb_disconnect(conn);
  return 0;
}
