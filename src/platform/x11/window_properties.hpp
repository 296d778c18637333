// window_properties.hpp: GetProperty requests for a fixed set of properties
// of many windows, kept by window. A caller can ask for the windows it
// expects before it knows the real list, so their answers come back in the
// same round trip as the list, and for the rest once it does.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/x11/property.hpp"

namespace tarvox::x11 {

class WindowProperties {
 public:
  struct Property {
    xcb_atom_t atom;
    xcb_atom_t type;
  };

  WindowProperties(xcb_connection_t* conn, std::vector<Property> properties);

  // Sends the requests for every window not asked for yet.
  void ask(std::span<const xcb_window_t> windows);
  void ask(xcb_window_t window) { ask(std::span<const xcb_window_t>(&window, 1)); }

  // The reply for property `index` of `window`, waiting for it the first
  // time; null for "nothing": never asked, the window is gone, or an error.
  // It lives as long as this object.
  const xcb_get_property_reply_t* get(xcb_window_t window, std::size_t index);

 private:
  struct Answer {
    PropertyRequest request;
    PropertyReply reply;
  };
  xcb_connection_t* conn_;
  std::vector<Property> properties_;
  // Answers never read are discarded with the requests.
  std::unordered_map<xcb_window_t, std::vector<Answer>> answers_;
};

}  // namespace tarvox::x11
