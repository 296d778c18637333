// update.cpp: the one place the GUI state changes, one message at a time.
// (A small first version: the window list, the window id, drags and the
// panel flag.)
#include <cstddef>
#include <utility>
#include <variant>

#include "views/app.hpp"

namespace tarvox {
namespace {

ui::Task<Message> resize_to_bar(const TarvoxTabs& state) {
  const ui::Size size{state.bar_width, state.bar_height};
  return ui::oldest_window().and_then([size](ui::WindowId id) { return ui::resize_window<Message>(id, size); });
}

}  // namespace

ui::Task<Message> update(TarvoxTabs& state, Message message) {
  if (auto* received = std::get_if<msg::WindowIdReceived>(&message)) {
    state.main_window_id = received->id;
    return {};
  }
  if (auto* bus = std::get_if<msg::BusEvent>(&message)) {
    if (auto* list = std::get_if<events::WindowListRefreshed>(&bus->event)) {
      state.tabs = std::move(list->instances);
      state.bar_width = 35.0f * static_cast<float>(state.tabs.size()) + 24.5f;
      return resize_to_bar(state);
    }
    return {};
  }
  if (std::holds_alternative<msg::DragStarted>(message)) {
    if (state.main_window_id) return ui::start_drag<Message>(*state.main_window_id);
    return ui::oldest_window().and_then([](ui::WindowId id) { return ui::start_drag<Message>(id); });
  }
  if (auto* settings = std::get_if<msg::Settings>(&message)) {
    if (std::holds_alternative<settings_msg::OpenPanel>(settings->message)) state.settings.open = true;
    if (std::holds_alternative<settings_msg::ClosePanel>(settings->message)) state.settings.open = false;
  }
  return {};
}

}  // namespace tarvox
