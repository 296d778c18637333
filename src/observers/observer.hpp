// observer.hpp: what a platform's window observer reports (ObserverEvent),
// how it fails (ObserverError), and the interface every observer implements.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/app_error.hpp"
#include "events/window.hpp"

namespace tarvox {

namespace observer {
// Window ids and process ids are 32-bit; timestamps are Unix milliseconds.
struct WindowCreated {
  std::uint32_t window_id = 0;
  std::string title;
  std::uint32_t process_id = 0;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowCreated&) const = default;
};
struct WindowDestroyed {
  std::uint32_t window_id = 0;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowDestroyed&) const = default;
};
struct WindowActivated {
  std::uint32_t window_id = 0;
  std::optional<std::uint32_t> previous_window_id;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowActivated&) const = default;
};
struct WindowDeactivated {
  std::uint32_t window_id = 0;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowDeactivated&) const = default;
};
struct WindowTitleChanged {
  std::uint32_t window_id = 0;
  std::string old_title;
  std::string new_title;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowTitleChanged&) const = default;
};
struct WindowMinimized {
  std::uint32_t window_id = 0;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowMinimized&) const = default;
};
struct WindowRestored {
  std::uint32_t window_id = 0;
  std::uint64_t timestamp = 0;
  bool operator==(const WindowRestored&) const = default;
};
}  // namespace observer

// The variants in their fixed order. The Linux observer produces only the
// first three.
using ObserverEvent = std::variant<observer::WindowCreated, observer::WindowDestroyed, observer::WindowActivated,
                                   observer::WindowDeactivated, observer::WindowTitleChanged, observer::WindowMinimized,
                                   observer::WindowRestored>;

// `WindowCreated { window_id: 1, title: "a", process_id: 1, timestamp: 5 }`.
std::string debug_text(const ObserverEvent& event);

class ObserverError {
 public:
  enum class Kind : std::uint8_t {
    PlatformNotSupported,
    AlreadyInitialized,
    NotInitialized,
    HookRegistrationFailed,
    HookUnregistrationFailed,
    WindowNotFound,
    Io,
    System,
  };

  static ObserverError platform_not_supported() { return ObserverError(Kind::PlatformNotSupported); }
  static ObserverError already_initialized() { return ObserverError(Kind::AlreadyInitialized); }
  static ObserverError not_initialized() { return ObserverError(Kind::NotInitialized); }
  static ObserverError hook_registration_failed(std::string text) {
    return ObserverError(Kind::HookRegistrationFailed, std::move(text));
  }
  static ObserverError hook_unregistration_failed(std::string text) {
    return ObserverError(Kind::HookUnregistrationFailed, std::move(text));
  }
  static ObserverError window_not_found(std::uint32_t window_id) {
    ObserverError e(Kind::WindowNotFound);
    e.payload_ = window_id;
    return e;
  }
  static ObserverError io(std::error_code code) {
    ObserverError e(Kind::Io);
    e.payload_ = IoError{code};
    return e;
  }
  static ObserverError system(std::string text) { return ObserverError(Kind::System, std::move(text)); }

  Kind kind() const { return kind_; }
  // "Observer already initialized", "System error: …", …
  std::string display() const;

  bool operator==(const ObserverError&) const = default;

 private:
  explicit ObserverError(Kind kind) : kind_(kind) {}
  ObserverError(Kind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}

  Kind kind_;
  std::variant<std::monostate, std::string, std::uint32_t, IoError> payload_;
};

// Receives its own copy of each event, on the observer's thread: it must be
// quick, must not wait, and must not register another callback.
using ObserverCallback = std::move_only_function<void(ObserverEvent)>;

// A platform's window observer. The operations that could wait elsewhere
// complete at once on Linux, so they are plain functions.
class PlatformObserver {
 public:
  virtual ~PlatformObserver() = default;

  virtual std::expected<void, ObserverError> initialize() = 0;
  // Starts watching; AlreadyInitialized while running, System when no thread.
  virtual std::expected<void, ObserverError> start_observing() = 0;
  // Asks the watcher to stop; returns without waiting for it.
  virtual std::expected<void, ObserverError> stop_observing() = 0;
  virtual bool is_observing() const = 0;
  virtual void register_callback(ObserverCallback callback) = 0;
  // The windows of the latest listing.
  virtual std::expected<std::vector<TabInstance>, ObserverError> get_windows() = 0;
  virtual std::expected<std::optional<TabInstance>, ObserverError> get_window(std::uint32_t window_id) = 0;
  virtual std::expected<void, ObserverError> cleanup() = 0;
};

// Milliseconds since the Unix epoch; 0 before 1970.
std::uint64_t now_millis();
// The same rule for a given (seconds, nanoseconds) reading; for tests.
std::uint64_t millis_from(std::int64_t seconds, std::int64_t nanoseconds);

}  // namespace tarvox
