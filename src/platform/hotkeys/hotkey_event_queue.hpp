// hotkey_event_queue.hpp: the presses and releases of registered hotkeys, in
// the order they happened, from the service's thread to whoever polls.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>

#include "platform/runtime/wake_signal.hpp"

namespace tarvox::hotkeys {

enum class KeyState : std::uint8_t { Pressed, Released };

struct HotkeyEvent {
  std::uint32_t id = 0;  // the combination's id
  KeyState state = KeyState::Pressed;
  bool operator==(const HotkeyEvent&) const = default;
};

enum class QueueError : std::uint8_t { Empty, Closed };

// Unbounded and thread-safe. Closed once its producer has ended; what was
// queued before can still be taken.
class HotkeyEventQueue {
 public:
  explicit HotkeyEventQueue(std::shared_ptr<runtime::WakeSignal> wake = nullptr) : wake_(std::move(wake)) {}

  void push(HotkeyEvent event);
  void close();
  // The oldest event, without waiting.
  std::expected<HotkeyEvent, QueueError> try_pop();

 private:
  void poke() {
    if (wake_) wake_->notify();
  }

  std::mutex mutex_;
  std::deque<HotkeyEvent> events_;
  bool closed_ = false;
  std::shared_ptr<runtime::WakeSignal> wake_;
};

}  // namespace tarvox::hotkeys
