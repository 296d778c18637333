// x_lookups.hpp: one-off X reads for tests and benches: an atom by any name,
// a property of one window as a list, the same read sent for many windows.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/x11/property.hpp"

namespace tarvox::testing {

// One atom by any name, with its own round trip; XCB_ATOM_NONE on failure.
xcb_atom_t intern_atom(xcb_connection_t* conn, std::string_view name);

// Sends the same read for every window, all before any reply is read.
std::vector<x11::PropertyRequest> request_for_each(xcb_connection_t* conn, std::span<const xcb_window_t> windows,
                                                   xcb_atom_t property, xcb_atom_t type,
                                                   std::uint32_t length = x11::whole_property);

// One round trip each: the whole property as CARDINAL or WINDOW items.
std::vector<std::uint32_t> get_cardinal_list(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property);
std::vector<xcb_window_t> get_window_list(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property);

}  // namespace tarvox::testing
