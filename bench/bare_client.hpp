// bare_client.hpp: what the bench's bare reference programs share: the end
// signals turned into a descriptor, and a plain xcb connection.
#pragma once

#include <signal.h>
#include <sys/signalfd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace tarvox::bench {

[[noreturn]] inline void die(const char* program, const char* message) {
  std::fprintf(stderr, "%s: %s\n", program, message);
  std::exit(2);
}

// SIGTERM and SIGINT, blocked and reported on the returned descriptor.
inline int end_signal_fd() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  return signalfd(-1, &signals, SFD_CLOEXEC);
}

struct BareConnection {
  xcb_connection_t* conn;
  xcb_window_t root;  // of the default screen
};

inline BareConnection connect_to_display(const char* program) {
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn) != 0) die(program, "cannot connect to the X server");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  return {conn, it.data->root};
}

}  // namespace tarvox::bench
