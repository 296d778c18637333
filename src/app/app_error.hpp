// app_error.hpp: the error of application-level operations (configuration
// folder and file, the single-instance lock, the observer bridge).
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <variant>

namespace tarvox {

// The JSON reader's or writer's error, with its own display text.
struct JsonError {
  std::string text;
  bool operator==(const JsonError&) const = default;
};

// The file layer's error: the system error and its display text.
struct IoError {
  std::error_code code;
  std::string display() const;  // e.g. "Permission denied (os error 13)"
  bool operator==(const IoError&) const = default;
};

class AppError {
 public:
  enum class Kind {
    Config,
    System,
    AlreadyRunning,
    LockFile,
    Io,
    Json,
    Ui,
    EventBus,
    Hotkey,
    LockPoisoned,
    InvalidState
  };

  static AppError config(std::string text) { return {Kind::Config, std::move(text)}; }
  static AppError system(std::string text) { return {Kind::System, std::move(text)}; }
  static AppError already_running() { return {Kind::AlreadyRunning, {}}; }
  static AppError lock_file(std::string message) { return {Kind::LockFile, std::move(message)}; }
  static AppError io(std::error_code code) { return AppError(IoError{code}); }
  static AppError json(std::string text) { return AppError(JsonError{std::move(text)}); }
  static AppError ui(std::string text) { return {Kind::Ui, std::move(text)}; }
  static AppError event_bus(std::string text) { return {Kind::EventBus, std::move(text)}; }
  static AppError hotkey(std::string text) { return {Kind::Hotkey, std::move(text)}; }
  static AppError lock_poisoned(std::string text) { return {Kind::LockPoisoned, std::move(text)}; }
  static AppError invalid_state(std::string text) { return {Kind::InvalidState, std::move(text)}; }

  // An I/O error converts into Io, a JSON error into Json.
  AppError(IoError e) : kind_(Kind::Io), payload_(std::move(e)) {}
  AppError(JsonError e) : kind_(Kind::Json), payload_(std::move(e)) {}

  Kind kind() const { return kind_; }
  std::string display() const;  // "Configuration error: …", "Application already running", …
  std::string debug() const;    // Config("…"), LockFile { message: "…" }, AlreadyRunning, …
  // The wrapped error of Io and Json; nothing for the other variants.
  std::optional<std::variant<IoError, JsonError>> source() const;

  bool operator==(const AppError&) const = default;

 private:
  AppError(Kind kind, std::string text) : kind_(kind), payload_(std::move(text)) {}

  Kind kind_;
  std::variant<std::string, IoError, JsonError> payload_;
};

}  // namespace tarvox
