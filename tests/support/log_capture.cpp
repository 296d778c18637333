// log_capture.cpp: the recorded events and their fields as text.
#include "support/log_capture.hpp"

#include <variant>

namespace tarvox::logging {
namespace {

// Strings are kept as they are, debug values give their text, bools become "true" or "false", and
// every other alternative goes through std::to_string, so an integer 42 becomes "42".
std::string field_text(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, DebugValue>)
          return v.text;
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "true" : "false";
        else
          return std::to_string(v);
      },
      value);
}

}  // namespace

// When a name appears twice, the first match is returned. nullopt means no such field, which a
// test can tell apart from an empty value.
std::optional<std::string> CapturedEvent::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

// Installs this object as the tap for its whole lifetime. The destructor sets the tap to null
// rather than restoring any earlier one.
LogCapture::LogCapture() { set_event_tap(this); }
LogCapture::~LogCapture() { set_event_tap(nullptr); }

std::vector<CapturedEvent> LogCapture::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<CapturedEvent> LogCapture::find(std::string_view message) const {
  std::lock_guard lock(mutex_);
  std::vector<CapturedEvent> found;
  for (const auto& e : events_)
    if (e.message == message) found.push_back(e);
  return found;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

// Fields are turned into text before the lock is taken, so the mutex is held only for the push.
void LogCapture::record(const Event& event) {
  CapturedEvent captured{event.level, std::string(event.target), event.message, {}};
  for (const auto& f : event.fields) captured.fields.emplace_back(std::string(f.name), field_text(f.value));
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(captured));
}

}  // namespace tarvox::logging
