// window.hpp: the values window tracking and the tab bar exchange: a game
// window (TabInstance), the bus event (WindowEvent) and the bus error.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvox {

struct TabInstance {
  std::uint32_t id = 0;  // the owning process id: the window's identity everywhere
  std::string title;
  bool active = false;
  std::optional<std::string> char_name;

  TabInstance clone() const { return *this; }
  bool operator==(const TabInstance&) const = default;
};

std::vector<TabInstance> clone_tab_list(const std::vector<TabInstance>& list);

// Nanoseconds since the Unix epoch; 0 when the clock is outside what a signed
// 64-bit count can hold.
std::uint64_t now_nanos();
// The same rule for a given (seconds, nanoseconds) reading; for tests.
std::uint64_t nanos_from(std::int64_t seconds, std::int64_t nanoseconds);

// The events that change the window registry, and a copy of it, also carry
// `sequence`: the registry's change number, handed out under its lock, so a
// copy can be ordered against the events without a clock. It is not part of
// the debug text.
namespace events {
struct WindowDetected {
  TabInstance instance;
  std::uint64_t timestamp = 0;
  std::uint64_t sequence = 0;
  bool operator==(const WindowDetected&) const = default;
};
struct WindowClosed {
  std::uint32_t window_id = 0;
  std::uint64_t timestamp = 0;
  std::uint64_t sequence = 0;
  bool operator==(const WindowClosed&) const = default;
};
struct FocusChanged {
  std::optional<std::uint32_t> previous_id;
  std::uint32_t current_id = 0;
  std::uint64_t timestamp = 0;
  std::uint64_t sequence = 0;
  bool operator==(const FocusChanged&) const = default;
};
struct TitleChanged {
  std::uint32_t window_id = 0;
  std::string old_title;
  std::string new_title;
  std::uint64_t timestamp = 0;
  std::uint64_t sequence = 0;
  bool operator==(const TitleChanged&) const = default;
};
struct RefreshRequested {
  bool operator==(const RefreshRequested&) const = default;
};
struct WindowListRefreshed {
  std::vector<TabInstance> instances;
  std::uint64_t timestamp = 0;
  std::uint64_t sequence = 0;
  bool operator==(const WindowListRefreshed&) const = default;
};
struct ShowWindowRequested {
  std::uint32_t window_id = 0;
  bool operator==(const ShowWindowRequested&) const = default;
};
struct WindowShown {
  std::uint32_t window_id = 0;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowShown&) const = default;
};
struct ShowWindowFailed {
  std::uint32_t window_id = 0;
  std::string error;
  bool operator==(const ShowWindowFailed&) const = default;
};
struct TabOrderChanged {
  std::vector<std::uint32_t> old_order;
  std::vector<std::uint32_t> new_order;
  bool operator==(const TabOrderChanged&) const = default;
};
struct SystemError {
  std::string operation;
  std::string error;
  std::uint64_t timestamp = 0;
  bool operator==(const SystemError&) const = default;
};
}  // namespace events

// The variants in their fixed order.
using WindowEvent =
    std::variant<events::WindowDetected, events::WindowClosed, events::FocusChanged, events::TitleChanged,
                 events::RefreshRequested, events::WindowListRefreshed, events::ShowWindowRequested,
                 events::WindowShown, events::ShowWindowFailed, events::TabOrderChanged, events::SystemError>;

// Errors of the bus operations.
struct EventBusError {
  enum class Kind : std::uint8_t { ChannelSend, ChannelReceive, Disconnected, SubscriberLimitExceeded, Serialization };
  Kind kind;
  std::string text;  // the payload of ChannelSend, ChannelReceive and Serialization

  static EventBusError channel_send(std::string t) { return {Kind::ChannelSend, std::move(t)}; }
  static EventBusError subscriber_limit_exceeded() { return {Kind::SubscriberLimitExceeded, {}}; }

  std::string display() const;  // EventBusError::fmt
  bool operator==(const EventBusError&) const = default;
};

// One-line debug texts, fields in declaration order, titles quoted and escaped.
std::string debug_text(const TabInstance& instance);
std::string debug_text(const WindowEvent& event);

}  // namespace tarvox
