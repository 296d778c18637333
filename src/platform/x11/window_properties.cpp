// window_properties.cpp: the requests kept by window.
#include "platform/x11/window_properties.hpp"

namespace tarvox::x11 {

WindowProperties::WindowProperties(xcb_connection_t* conn, std::vector<Property> properties)
    : conn_(conn), properties_(std::move(properties)) {}

void WindowProperties::ask(std::span<const xcb_window_t> windows, std::size_t index) {
  if (index >= properties_.size()) return;
  for (xcb_window_t window : windows) {
    auto& slots = answers_[window];
    // Slots are sized on a window's first ask, so find's index check and slots[index] stay within
    // properties_.
    if (slots.empty()) slots.resize(properties_.size());
    // A window asked for twice sends only one request. For example, it may appear in both the last
    // list and the new one.
    if (slots[index]) continue;
    const Property& property = properties_[index];
    slots[index].emplace(Answer{PropertyRequest(conn_, window, property.atom, property.type), nullptr});
    asked_.emplace_back(window, index);
  }
}

void WindowProperties::receive() {
  // Each pair appears in asked_ only once, because ask skips repeats. Answers that get has already
  // filled are skipped.
  for (const auto& [window, index] : asked_)
    if (Answer* answer = find(window, index); answer && !answer->reply) answer->reply = answer->request.take();
}

const xcb_get_property_reply_t* WindowProperties::get(xcb_window_t window, std::size_t index) {
  Answer* answer = find(window, index);
  if (answer == nullptr) return nullptr;
  // After an error reply the reply stays null, so take is called again. That second call returns
  // null at once, since its cookie is already gone.
  if (!answer->reply) answer->reply = answer->request.take();
  return answer->reply.get();
}

WindowProperties::Answer* WindowProperties::find(xcb_window_t window, std::size_t index) {
  auto it = answers_.find(window);
  if (it == answers_.end() || index >= it->second.size() || !it->second[index]) return nullptr;
  return &*it->second[index];
}

}  // namespace tarvox::x11
