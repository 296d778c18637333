// property.cpp: GetProperty requests in flight and the readers of a reply.
#include "platform/x11/property.hpp"

#include <utility>

namespace tarvox::x11 {

PropertyRequest::PropertyRequest(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                 std::uint32_t length)
    : conn_(conn) {
  // Atom 0 names no property: the server would only answer with an error.
  if (property != XCB_ATOM_NONE) cookie_ = xcb_get_property(conn, 0, window, property, type, 0, length);
}

PropertyRequest::PropertyRequest(PropertyRequest&& other) noexcept
    : conn_(other.conn_), cookie_(std::exchange(other.cookie_, std::nullopt)) {}

PropertyRequest& PropertyRequest::operator=(PropertyRequest&& other) noexcept {
  if (this != &other) {
    discard();
    conn_ = other.conn_;
    cookie_ = std::exchange(other.cookie_, std::nullopt);
  }
  return *this;
}

PropertyRequest::~PropertyRequest() { discard(); }

void PropertyRequest::discard() {
  if (cookie_) xcb_discard_reply(conn_, cookie_->sequence);
  cookie_.reset();
}

PropertyReply PropertyRequest::take() {
  if (!cookie_) return nullptr;
  // xcb writes its buffer out when it is full, and when a reply still in it
  // is waited for. A batch larger than the buffer (16 KiB: some 700 requests)
  // would go out in two parts, the second only once the client reached a
  // reply of it, having waited for the first part's: two waits, not one.
  xcb_flush(conn_);
  auto cookie = *std::exchange(cookie_, std::nullopt);
  return wait_reply(xcb_get_property_reply, conn_, cookie);
}

std::vector<std::uint32_t> items32(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 32) return {};
  auto bytes = static_cast<std::size_t>(xcb_get_property_value_length(reply));
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  return std::vector<std::uint32_t>(data, data + bytes / 4);
}

std::optional<std::uint32_t> first_item32(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
}

std::optional<std::string_view> value_bytes(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr) return std::nullopt;
  auto bytes = static_cast<std::size_t>(xcb_get_property_value_length(reply));
  return std::string_view(static_cast<const char*>(xcb_get_property_value(reply)), bytes);
}

}  // namespace tarvox::x11
