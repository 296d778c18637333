// log.cpp: the front of the pipeline: the filter check and the hand-off.
#include "logging/log.hpp"

#include <atomic>
#include <cstdio>

#include "logging/capture.hpp"

namespace tarvox::logging {
namespace {
std::atomic<LogCapture*> active_capture{nullptr};
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
  }
  return "INFO";
}

bool enabled(Level level, std::string_view /*target*/) {
  if (active_capture.load(std::memory_order_acquire) != nullptr) return true;
  return level >= Level::Info;
}

void emit(Event event) {
  if (auto* capture = active_capture.load(std::memory_order_acquire)) capture->record(event);
  if (event.level < Level::Info) return;
  std::fprintf(stdout, "%s %s\n", level_name(event.level).data(), event.message.c_str());
}

namespace {
std::string field_text(const FieldValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else return std::to_string(v);
      },
      value);
}
}  // namespace

std::optional<std::string> CapturedEvent::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

LogCapture::LogCapture() { active_capture.store(this, std::memory_order_release); }
LogCapture::~LogCapture() { active_capture.store(nullptr, std::memory_order_release); }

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

void LogCapture::record(const Event& event) {
  CapturedEvent captured{event.level, std::string(event.target), event.message, {}};
  for (const auto& f : event.fields) captured.fields.emplace_back(std::string(f.name), field_text(f.value));
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(captured));
}

}  // namespace tarvox::logging
