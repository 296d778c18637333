// property.hpp: reading window properties. A property that cannot be read
// (no atom, an error reply, a broken connection) reads as nothing, here only.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/x11/reply.hpp"

namespace tarvox::x11 {

// Length in 32-bit units that asks for the whole property.
inline constexpr std::uint32_t whole_property = 0xFFFFFFFF;
// Type that accepts a property of any type.
inline constexpr xcb_atom_t any_type = XCB_GET_PROPERTY_TYPE_ANY;

using PropertyReply = Reply<xcb_get_property_reply_t>;

// One GetProperty request in flight (offset 0, delete false). Send many, then
// take their replies, to pay one round trip for all of them. A request never
// taken is discarded when the value goes.
class PropertyRequest {
 public:
  PropertyRequest(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  std::uint32_t length = whole_property);
  PropertyRequest(PropertyRequest&& other) noexcept;
  PropertyRequest& operator=(PropertyRequest&& other) noexcept;
  PropertyRequest(const PropertyRequest&) = delete;
  PropertyRequest& operator=(const PropertyRequest&) = delete;
  ~PropertyRequest();

  // The reply, or null for "nothing". Sends every request still buffered,
  // then waits for it; only the first call does.
  PropertyReply take();

 private:
  void discard();

  xcb_connection_t* conn_ = nullptr;
  std::optional<xcb_get_property_cookie_t> cookie_;  // none: no request was sent (atom 0)
};

// The value as 32-bit items when its format is 32 and it holds at least one
// item (trailing bytes that do not fill an item are ignored); else empty.
std::vector<std::uint32_t> items32(const xcb_get_property_reply_t* reply);
// The first such item, if any.
std::optional<std::uint32_t> first_item32(const xcb_get_property_reply_t* reply);
// The value's bytes whatever its type and format; nothing without a reply.
std::optional<std::string_view> value_bytes(const xcb_get_property_reply_t* reply);

}  // namespace tarvox::x11
