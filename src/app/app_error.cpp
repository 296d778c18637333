// app_error.cpp: display and debug texts of AppError.
#include "app/app_error.hpp"

#include <fmt/format.h>

#include "platform/text/debug_text.hpp"

namespace tarvox {

// The error_code's message is followed by its numeric value.
std::string IoError::display() const { return fmt::format("{} (os error {})", code.message(), code.value()); }

namespace {
// Indexed by the Kind value, so this order must match the enum's declaration order; eleven names
// for eleven kinds.
constexpr const char* kNames[] = {"Config", "System",   "AlreadyRunning", "LockFile",     "Io",          "Json",
                                  "Ui",     "EventBus", "Hotkey",         "LockPoisoned", "InvalidState"};
}

// Each kind reads the payload alternative its factory stored: IoError for Io, JsonError for Json,
// a string for the rest.
std::string AppError::display() const {
  switch (kind_) {
    case Kind::Config:
      return fmt::format("Configuration error: {}", std::get<std::string>(payload_));
    case Kind::System:
      return fmt::format("System error: {}", std::get<std::string>(payload_));
    case Kind::AlreadyRunning:
      return "Application already running";
    case Kind::LockFile:
      return fmt::format("Lock file error: {}", std::get<std::string>(payload_));
    case Kind::Io:
      return fmt::format("IO error: {}", std::get<IoError>(payload_).display());
    case Kind::Json:
      return fmt::format("JSON error: {}", std::get<JsonError>(payload_).text);
    case Kind::Ui:
      return fmt::format("UI error: {}", std::get<std::string>(payload_));
    case Kind::EventBus:
      return fmt::format("Event bus error: {}", std::get<std::string>(payload_));
    case Kind::Hotkey:
      return fmt::format("Hotkey error: {}", std::get<std::string>(payload_));
    case Kind::LockPoisoned:
      return fmt::format("Lock poisoned: {}", std::get<std::string>(payload_));
    case Kind::InvalidState:
      return fmt::format("Invalid state: {}", std::get<std::string>(payload_));
  }
  // Reached only for a Kind value outside the enumerators.
  return {};
}

std::string AppError::debug() const {
  const std::string name = kNames[static_cast<int>(kind_)];
  switch (kind_) {
    case Kind::AlreadyRunning:
      return name;
    case Kind::LockFile:
      // LockFile prints as a struct with a named field instead of the Name("…") form of the
      // default.
      return fmt::format("LockFile {{ message: {} }}", debug_quote(std::get<std::string>(payload_)));
    case Kind::Io: {
      const auto& e = std::get<IoError>(payload_);
      return fmt::format("Io(Os {{ code: {}, message: {} }})", e.code.value(), debug_quote(e.code.message()));
    }
    case Kind::Json:
      return fmt::format("Json(Error({}))", debug_quote(std::get<JsonError>(payload_).text));
    default:
      // Config, System, Ui, EventBus, Hotkey, LockPoisoned and InvalidState each carry a string,
      // printed quoted as Name("text").
      return fmt::format("{}({})", name, debug_quote(std::get<std::string>(payload_)));
  }
}

// Io and Json hand back a copy of their wrapped error; every other kind has none.
std::optional<std::variant<IoError, JsonError>> AppError::source() const {
  if (kind_ == Kind::Io) return std::get<IoError>(payload_);
  if (kind_ == Kind::Json) return std::get<JsonError>(payload_);
  return std::nullopt;
}

}  // namespace tarvox
