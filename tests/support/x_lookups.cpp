// x_lookups.cpp: each read waits for its own reply; an error reads as nothing.
#include "support/x_lookups.hpp"

#include "platform/x11/reply.hpp"

namespace tarvox::testing {

// Passes 0 as only_if_exists, so the server creates the atom when the name is new instead of
// answering XCB_ATOM_NONE.
xcb_atom_t intern_atom(xcb_connection_t* conn, std::string_view name) {
  auto cookie = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data());
  auto reply = x11::wait_reply(xcb_intern_atom_reply, conn, cookie);
  // A failed request leaves the reply empty, which reads as XCB_ATOM_NONE.
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<x11::PropertyRequest> request_for_each(xcb_connection_t* conn, std::span<const xcb_window_t> windows,
                                                   xcb_atom_t property, xcb_atom_t type, std::uint32_t length) {
  // Reserving up front keeps the order of windows, so requests[i] answers windows[i]; an empty
  // span gives an empty vector.
  std::vector<x11::PropertyRequest> requests;
  requests.reserve(windows.size());
  for (xcb_window_t window : windows) requests.emplace_back(conn, window, property, type, length);
  return requests;
}

std::vector<std::uint32_t> get_cardinal_list(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property) {
  // take().get() blocks on this one reply; the same request shape serves the WINDOW list below.
  return x11::items32(x11::PropertyRequest(conn, window, property, XCB_ATOM_CARDINAL).take().get());
}

std::vector<xcb_window_t> get_window_list(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property) {
  return x11::items32(x11::PropertyRequest(conn, window, property, XCB_ATOM_WINDOW).take().get());
}

}  // namespace tarvox::testing
