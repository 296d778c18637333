// observer.cpp: the debug and display texts of the observer's values, and the
// millisecond clock.
#include "observers/observer.hpp"

#include <fmt/format.h>

#include <ctime>

#include "platform/text/debug_text.hpp"

namespace tarvox {

namespace {

// One overload per event alternative, so std::visit in debug_text stops compiling if an
// alternative is added without a text here; the doubled braces print as literal braces.
struct DebugText {
  std::string operator()(const observer::WindowCreated& e) const {
    return fmt::format("WindowCreated {{ window_id: {}, title: {}, process_id: {}, timestamp: {} }}", e.window_id,
                       debug_quote(e.title), e.process_id, e.timestamp);
  }
  std::string operator()(const observer::WindowDestroyed& e) const {
    return fmt::format("WindowDestroyed {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
  }
  std::string operator()(const observer::WindowActivated& e) const {
    // The previous window is optional, so debug_option prints it as present or absent rather than
    // as a bare number.
    return fmt::format("WindowActivated {{ window_id: {}, previous_window_id: {}, timestamp: {} }}", e.window_id,
                       debug_option(e.previous_window_id), e.timestamp);
  }
  std::string operator()(const observer::WindowDeactivated& e) const {
    return fmt::format("WindowDeactivated {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
  }
  std::string operator()(const observer::WindowTitleChanged& e) const {
    return fmt::format("WindowTitleChanged {{ window_id: {}, old_title: {}, new_title: {}, timestamp: {} }}",
                       e.window_id, debug_quote(e.old_title), debug_quote(e.new_title), e.timestamp);
  }
  std::string operator()(const observer::WindowMinimized& e) const {
    return fmt::format("WindowMinimized {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
  }
  std::string operator()(const observer::WindowRestored& e) const {
    return fmt::format("WindowRestored {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
  }
};

}  // namespace

std::string debug_text(const ObserverEvent& event) { return std::visit(DebugText{}, event); }

// The payload is read with std::get by type, so each kind's factory must have stored the matching
// alternative: a string for the hook and System kinds, the id for WindowNotFound, an IoError for
// Io; a mismatch throws std::bad_variant_access.
std::string ObserverError::display() const {
  switch (kind_) {
    case Kind::PlatformNotSupported:
      return "Platform not supported";
    case Kind::AlreadyInitialized:
      return "Observer already initialized";
    case Kind::NotInitialized:
      return "Observer not initialized";
    case Kind::HookRegistrationFailed:
      return fmt::format("Failed to register window hook: {}", std::get<std::string>(payload_));
    case Kind::HookUnregistrationFailed:
      return fmt::format("Failed to unregister window hook: {}", std::get<std::string>(payload_));
    case Kind::WindowNotFound:
      return fmt::format("Window not found: {}", std::get<std::uint32_t>(payload_));
    case Kind::Io:
      return fmt::format("IO error: {}", std::get<IoError>(payload_).display());
    case Kind::System:
      return fmt::format("System error: {}", std::get<std::string>(payload_));
  }
  // Reached only for a kind value outside the listed enumerators.
  return {};
}

// Any negative second count gives 0, and nanoseconds are truncated to whole milliseconds: (2,
// 1'999'999) gives 2000 + 1 = 2001.
std::uint64_t millis_from(std::int64_t seconds, std::int64_t nanoseconds) {
  if (seconds < 0) return 0;
  return static_cast<std::uint64_t>(seconds) * 1000u + static_cast<std::uint64_t>(nanoseconds) / 1'000'000u;
}

std::uint64_t now_millis() {
  timespec ts{};
  // The wall clock, which may step; ts starts zeroed, so a failing call leaves it at 0 and the
  // result is 0.
  clock_gettime(CLOCK_REALTIME, &ts);
  return millis_from(ts.tv_sec, ts.tv_nsec);
}

}  // namespace tarvox
