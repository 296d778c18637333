// xcb_hotkey_service.hpp: global hotkeys on an X server: passive key grabs on
// the root window, on a connection of its own, served on its owner's thread.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/hotkeys/hotkey_service.hpp"

namespace tarvox::hotkeys {

// Not thread-safe: one thread registers, unregisters and reads the events.
class XcbHotkeyService final : public HotkeyService {
 public:
  // Connects to the display named by DISPLAY and reads its keyboard map.
  // Fails with a text saying why (no DISPLAY, server unreachable, …).
  static std::expected<std::unique_ptr<XcbHotkeyService>, std::string> start();

  // The grabs end with the connection.
  ~XcbHotkeyService() override;
  XcbHotkeyService(const XcbHotkeyService&) = delete;
  XcbHotkeyService& operator=(const XcbHotkeyService&) = delete;

  // Grabs the combination with every NumLock, CapsLock and ScrollLock variant.
  std::expected<void, std::string> register_hotkey(const Combination& combination) override;
  std::expected<void, std::string> unregister_hotkey(const Combination& combination) override;
  // Reads what the server sent; a keyboard map change is handled here (the
  // grabs follow it) and reads as no event.
  std::expected<HotkeyEvent, runtime::TryRecvError> try_next_event() override;
  // The connection's socket; negative once the connection is lost.
  int wait_fd() const override;

  struct Impl;
  explicit XcbHotkeyService(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvox::hotkeys
