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
#include "platform/runtime/event_fd.hpp"

namespace tarvox::testing {

// Holds combinations by id like the real service: a second register of the
// same id is refused. Ids listed in `refuse` are refused as if another
// program held them; `fail_unregister` makes every unregister fail. Its
// event descriptor is readable while a pushed event waits.
class FakeHotkeyService final : public hotkeys::HotkeyService {
 public:
  std::expected<void, std::string> register_hotkey(const hotkeys::Combination& c) override {
    std::lock_guard lock(mutex_);
    calls.push_back("register " + c.text());
    for (auto id : queue_on_register) events.push_back({id, hotkeys::KeyState::Pressed});
    queue_on_register.clear();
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
    if (events.empty()) {
      ready_.drain();
      return std::unexpected(runtime::TryRecvError::Empty);
    }
    auto e = events.front();
    events.pop_front();
    return e;
  }
  int wait_fd() const override {
    std::lock_guard lock(mutex_);
    ++waits;
    return ready_.fd();
  }

  void push(std::uint32_t id, hotkeys::KeyState state = hotkeys::KeyState::Pressed) {
    std::lock_guard lock(mutex_);
    events.push_back({id, state});
    ready_.signal();
  }
  void queue_on_next_register(std::vector<std::uint32_t> ids) {
    std::lock_guard lock(mutex_);
    queue_on_register = std::move(ids);
  }
  std::size_t wait_count() const {
    std::lock_guard lock(mutex_);
    return waits;
  }

  mutable std::mutex mutex_;
  std::set<std::uint32_t> held;
  std::set<std::uint32_t> refuse;
  bool fail_unregister = false;
  std::deque<hotkeys::HotkeyEvent> events;
  std::vector<std::string> calls;
  std::size_t polls = 0;
  mutable std::size_t waits = 0;  // times the owner asked what to sleep on
  // Presses queued by the next register without a signal, as xcb queues the
  // events that come while it waits for a reply: the socket shows nothing.
  std::vector<std::uint32_t> queue_on_register;

 private:
  runtime::EventFd ready_;
};

// A monotonic clock that moves only when told.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  void advance(std::chrono::milliseconds d) { now += d; }
};

}  // namespace tarvox::testing
