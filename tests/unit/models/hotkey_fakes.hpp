// hotkey_fakes.hpp: stand-ins for the hotkey service and the clock, so the
// hotkey rules run without an X server.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/hotkeys/hotkey_service.hpp"
#include "platform/runtime/wake_signal.hpp"

namespace tarvox::testing {

// Holds combinations by id like the real service: a second register of the
// same id is refused. Ids listed in `refuse` are refused as if another
// program held them; `fail_unregister` makes every unregister fail.
class FakeHotkeyService final : public hotkeys::HotkeyService {
 public:
  explicit FakeHotkeyService(std::shared_ptr<runtime::WakeSignal> wake = nullptr) : wake_(std::move(wake)) {}

  std::expected<void, std::string> register_hotkey(const hotkeys::Combination& c) override {
    std::lock_guard lock(mutex_);
    calls.push_back("register " + c.text());
    if (refuse.contains(c.id())) return std::unexpected(c.text() + " is already grabbed by another program");
    if (!held.insert(c.id()).second) return std::unexpected(c.text() + " is already registered");
    return {};
  }
  std::expected<void, std::string> unregister_hotkey(const hotkeys::Combination& c) override {
    std::lock_guard lock(mutex_);
    calls.push_back("unregister " + c.text());
    if (fail_unregister) return std::unexpected(std::string("refused"));
    if (held.erase(c.id()) == 0) return std::unexpected(c.text() + " is not registered");
    return {};
  }
  std::expected<hotkeys::HotkeyEvent, runtime::TryRecvError> try_next_event() override {
    std::lock_guard lock(mutex_);
    ++polls;
    if (events.empty()) return std::unexpected(runtime::TryRecvError::Empty);
    auto e = events.front();
    events.pop_front();
    return e;
  }

  void push(std::uint32_t id, hotkeys::KeyState state = hotkeys::KeyState::Pressed) {
    {
      std::lock_guard lock(mutex_);
      events.push_back({id, state});
    }
    if (wake_) wake_->notify();
  }

  std::mutex mutex_;
  std::set<std::uint32_t> held;
  std::set<std::uint32_t> refuse;
  bool fail_unregister = false;
  std::deque<hotkeys::HotkeyEvent> events;
  std::vector<std::string> calls;
  std::size_t polls = 0;

 private:
  std::shared_ptr<runtime::WakeSignal> wake_;
};

// A monotonic clock that moves only when told.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  void advance(std::chrono::milliseconds d) { now += d; }
};

}  // namespace tarvox::testing
