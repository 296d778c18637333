// window_properties.cpp: the requests kept by window.
#include "platform/x11/window_properties.hpp"

#include <utility>

namespace tarvox::x11 {

WindowProperties::WindowProperties(xcb_connection_t* conn, std::vector<Property> properties)
    : conn_(conn), properties_(std::move(properties)) {}

void WindowProperties::ask(std::span<const xcb_window_t> windows) {
  for (xcb_window_t window : windows) {
    auto [it, fresh] = answers_.try_emplace(window);
    if (!fresh) continue;
    it->second.reserve(properties_.size());
    for (const auto& property : properties_)
      it->second.push_back({PropertyRequest(conn_, window, property.atom, property.type), nullptr});
  }
}

const xcb_get_property_reply_t* WindowProperties::get(xcb_window_t window, std::size_t index) {
  auto it = answers_.find(window);
  if (it == answers_.end() || index >= it->second.size()) return nullptr;
  Answer& answer = it->second[index];
  if (!answer.reply) answer.reply = answer.request.take();
  return answer.reply.get();
}

}  // namespace tarvox::x11
