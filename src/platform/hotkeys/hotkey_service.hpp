// hotkey_service.hpp: what the hotkey thread asks of a global hotkey service:
// grab and release combinations, and read the presses that reach them. All
// of it runs on the caller's thread; the caller sleeps on wait_fd().
#pragma once

#include <expected>
#include <string>

#include "platform/hotkeys/hotkey_event.hpp"
#include "platform/hotkeys/keys.hpp"
#include "platform/runtime/channel_error.hpp"

namespace tarvox::hotkeys {

class HotkeyService {
 public:
  virtual ~HotkeyService() = default;
  // Fails with a text when the combination is held already (by this service
  // or, on the X server, by another program).
  virtual std::expected<void, std::string> register_hotkey(const Combination& combination) = 0;
  // Fails with a text when the combination is not held.
  virtual std::expected<void, std::string> unregister_hotkey(const Combination& combination) = 0;
  // The next press or release, without waiting; Closed once the service has
  // ended. Empty means nothing is queued and nothing is left to send, so the
  // caller may sleep until wait_fd() is readable.
  virtual std::expected<HotkeyEvent, runtime::TryRecvError> try_next_event() = 0;
  // Readable when an event may have come; negative once the service has
  // ended (nothing will come).
  virtual int wait_fd() const = 0;
};

}  // namespace tarvox::hotkeys
