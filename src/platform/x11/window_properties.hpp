// window_properties.hpp: GetProperty requests for a fixed set of properties
// of many windows, kept by window. A caller can ask about the windows it
// expects before it knows the real list, so their answers come back in the
// same round trip as the list, and about the rest once it does.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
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

  // Sends the request for property `index` of each window not asked yet.
  void ask(std::span<const xcb_window_t> windows, std::size_t index);
  void ask(xcb_window_t window, std::size_t index) { ask(std::span<const xcb_window_t>(&window, 1), index); }

  // Waits for every answer still due, in the order asked: xcb finds a reply
  // read in turn at once, but searches a list for those read ahead.
  void receive();

  // The reply for property `index` of `window`, waiting for it when it has
  // not been received; null for "nothing": never asked, the window is gone,
  // or an error. It lives as long as this object.
  const xcb_get_property_reply_t* get(xcb_window_t window, std::size_t index);

 private:
  struct Answer {
    PropertyRequest request;
    PropertyReply reply;
  };
  Answer* find(xcb_window_t window, std::size_t index);

  xcb_connection_t* conn_;
  std::vector<Property> properties_;
  // Answers never read are discarded with the requests.
  std::unordered_map<xcb_window_t, std::vector<std::optional<Answer>>> answers_;
  std::vector<std::pair<xcb_window_t, std::size_t>> asked_;  // in the order asked
};

}  // namespace tarvox::x11
