// xcb_hotkey_service.hpp: global hotkeys on an X server: passive key grabs on
// the root window, served by a thread of its own on a connection of its own.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "platform/hotkeys/hotkey_service.hpp"
#include "platform/runtime/wake_signal.hpp"

namespace tarvox::hotkeys {

class XcbHotkeyService final : public HotkeyService {
 public:
  // How long a caller waits for the service thread to answer a request.
  static constexpr std::chrono::seconds kAnswerLimit{5};

  // Connects to the display named by DISPLAY and starts the service thread.
  // Fails with a text saying why (no DISPLAY, server unreachable, …).
  // `wake` is poked whenever an event is queued or the service ends.
  static std::expected<std::unique_ptr<XcbHotkeyService>, std::string> start(
      std::shared_ptr<runtime::WakeSignal> wake = nullptr);

  // Stops the service thread; the grabs end with the connection.
  ~XcbHotkeyService() override;
  XcbHotkeyService(const XcbHotkeyService&) = delete;
  XcbHotkeyService& operator=(const XcbHotkeyService&) = delete;

  // Grabs the combination with every NumLock, CapsLock and ScrollLock variant.
  std::expected<void, std::string> register_hotkey(const Combination& combination) override;
  std::expected<void, std::string> unregister_hotkey(const Combination& combination) override;
  std::expected<HotkeyEvent, runtime::TryRecvError> try_next_event() override;

  struct Impl;
  explicit XcbHotkeyService(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvox::hotkeys
