// messages.hpp: what the tab bar's widgets, tasks and subscriptions tell
// `update`: Message, and SettingsMessage for the settings panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "events/window.hpp"
#include "platform/ui/task.hpp"

namespace tarvox {

// The settings panel's messages, in their fixed order.
namespace settings_msg {
struct OpenPanel {
  bool operator==(const OpenPanel&) const = default;
};
struct ClosePanel {
  bool operator==(const ClosePanel&) const = default;
};
struct Save {
  bool operator==(const Save&) const = default;
};
struct EditTabsOrder {
  std::string text;
  bool operator==(const EditTabsOrder&) const = default;
};
struct EditX {
  std::string text;
  bool operator==(const EditX&) const = default;
};
struct EditY {
  std::string text;
  bool operator==(const EditY&) const = default;
};
struct SubmitTabsOrder {
  bool operator==(const SubmitTabsOrder&) const = default;
};
struct SubmitPosition {
  bool operator==(const SubmitPosition&) const = default;
};
struct EditNextHotkey {
  std::string text;
  bool operator==(const EditNextHotkey&) const = default;
};
struct EditBackHotkey {
  std::string text;
  bool operator==(const EditBackHotkey&) const = default;
};
struct EditExitHotkey {
  std::string text;
  bool operator==(const EditExitHotkey&) const = default;
};
struct SubmitNextHotkey {
  bool operator==(const SubmitNextHotkey&) const = default;
};
struct SubmitBackHotkey {
  bool operator==(const SubmitBackHotkey&) const = default;
};
struct SubmitExitHotkey {
  bool operator==(const SubmitExitHotkey&) const = default;
};
// 0 removes the character's colour, 1 to 10 pick a palette entry.
struct SetCharacterColor {
  std::string name;
  std::uint8_t color = 0;
  bool operator==(const SetCharacterColor&) const = default;
};
// The hotkey thread has registered a saved draft's hotkeys: the texts of
// those it could not register ("ALT+SHIFT+1"), none when all took.
struct HotkeysRegistered {
  std::vector<std::string> refused;
  bool operator==(const HotkeysRegistered&) const = default;
};
}  // namespace settings_msg

using SettingsMessage =
    std::variant<settings_msg::OpenPanel, settings_msg::ClosePanel, settings_msg::Save, settings_msg::EditTabsOrder,
                 settings_msg::EditX, settings_msg::EditY, settings_msg::SubmitTabsOrder, settings_msg::SubmitPosition,
                 settings_msg::EditNextHotkey, settings_msg::EditBackHotkey, settings_msg::EditExitHotkey,
                 settings_msg::SubmitNextHotkey, settings_msg::SubmitBackHotkey, settings_msg::SubmitExitHotkey,
                 settings_msg::SetCharacterColor, settings_msg::HotkeysRegistered>;

// The GUI's messages, in their fixed order.
namespace msg {
// A tab was pressed: the process id of its window.
struct TabClicked {
  std::uint32_t id = 0;
  bool operator==(const TabClicked&) const = default;
};
// A task with nothing to report, or a window event other than a move.
struct TaskDone {
  bool operator==(const TaskDone&) const = default;
};
struct Settings {
  SettingsMessage message;
  bool operator==(const Settings&) const = default;
};
struct BusEvent {
  WindowEvent event;
  bool operator==(const BusEvent&) const = default;
};
struct BusError {
  std::string text;
  bool operator==(const BusError&) const = default;
};
// The GUI window's new top-left corner, logical pixels.
struct WindowMoved {
  float x = 0;
  float y = 0;
  bool operator==(const WindowMoved&) const = default;
};
struct DragStarted {
  bool operator==(const DragStarted&) const = default;
};
struct DragReleased {
  bool operator==(const DragReleased&) const = default;
};
// The oldest-window query's answer.
struct WindowIdReceived {
  std::optional<ui::WindowId> id;
  bool operator==(const WindowIdReceived&) const = default;
};
}  // namespace msg

using Message = std::variant<msg::TabClicked, msg::TaskDone, msg::Settings, msg::BusEvent, msg::BusError,
                             msg::WindowMoved, msg::DragStarted, msg::DragReleased, msg::WindowIdReceived>;

}  // namespace tarvox
