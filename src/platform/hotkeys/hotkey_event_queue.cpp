// hotkey_event_queue.cpp: the queue of hotkey events.
#include "platform/hotkeys/hotkey_event_queue.hpp"

namespace tarvox::hotkeys {

void HotkeyEventQueue::push(HotkeyEvent event) {
  {
    std::lock_guard lock(mutex_);
    // Once closed, a push is dropped and nothing is notified.
    if (closed_) return;
    events_.push_back(event);
  }
  // Notified after the lock is released, so the waker never runs under mutex_.
  poke();
}

void HotkeyEventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  poke();
}

std::expected<HotkeyEvent, QueueError> HotkeyEventQueue::try_pop() {
  std::lock_guard lock(mutex_);
  // Closed is reported only once the queue is empty, so events pushed before close() still come
  // out first.
  if (events_.empty()) return std::unexpected(closed_ ? QueueError::Closed : QueueError::Empty);
  HotkeyEvent event = events_.front();
  events_.pop_front();
  return event;
}

}  // namespace tarvox::hotkeys
