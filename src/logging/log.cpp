// log.cpp: the front of the pipeline: the filter check, the hand-off, and the
// process-wide slot of the installed pipeline.
#include "logging/log.hpp"

#include <atomic>
#include <thread>

#include "logging/capture.hpp"
#include "logging/pipeline.hpp"

namespace tarvox::logging {
namespace {

std::atomic<LogCapture*> active_capture{nullptr};
// Emitters inside the capture; its destructor waits for them to leave, so
// a thread that logs while a test ends never writes into a freed capture.
std::atomic<int> capture_users{0};
std::atomic<const Pipeline*> installed{nullptr};
// Events below this level pass no filter: most calls stop at this one load.
// Off (nothing installed) stops them all.
std::atomic<std::uint8_t> lowest_enabled{static_cast<std::uint8_t>(LevelFilter::Off)};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  return "INFO";
}

std::expected<void, std::string> install_pipeline(std::unique_ptr<Pipeline> pipeline) {
  const Pipeline* expected = nullptr;
  if (!installed.compare_exchange_strong(expected, pipeline.get(), std::memory_order_acq_rel))
    return std::unexpected(std::string("a process-wide logging pipeline has already been installed"));
  lowest_enabled.store(static_cast<std::uint8_t>(pipeline->filter().max_level()), std::memory_order_release);
  // Never freed: threads may log until the very end of the process, after
  // static destructors have run.
  (void)pipeline.release();
  return {};
}

bool enabled(Level level, std::string_view target) {
  if (active_capture.load(std::memory_order_acquire) != nullptr) return true;
  if (static_cast<std::uint8_t>(level) < lowest_enabled.load(std::memory_order_relaxed)) return false;
  const auto* pipeline = installed.load(std::memory_order_acquire);
  return pipeline != nullptr && pipeline->enabled(level, target);
}

void emit(Event event) {
  try {
    if (active_capture.load(std::memory_order_relaxed) != nullptr) {
      capture_users.fetch_add(1);
      struct Leave {
        ~Leave() { capture_users.fetch_sub(1); }
      } leave;
      if (auto* capture = active_capture.load()) capture->record(event);
    }
    const auto* pipeline = installed.load(std::memory_order_acquire);
    if (pipeline != nullptr && pipeline->enabled(event.level, event.target)) pipeline->dispatch(event);
  } catch (...) {
    // Out of memory while logging: the line is lost, the caller goes on.
  }
}

void flush_before_exit(std::chrono::milliseconds limit) {
  try {
    if (const auto* pipeline = installed.load(std::memory_order_acquire)) pipeline->flush_before_exit(limit);
  } catch (...) {
    // Ending anyway.
  }
}

std::optional<Level> most_verbose_level(std::string_view target) {
  const auto* pipeline = installed.load(std::memory_order_acquire);
  if (pipeline == nullptr) return std::nullopt;
  const auto threshold = pipeline->filter().threshold(target);
  if (threshold == LevelFilter::Off) return std::nullopt;
  return static_cast<Level>(threshold);
}

namespace {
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

std::optional<std::string> CapturedEvent::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return std::nullopt;
}

LogCapture::LogCapture() { active_capture.store(this, std::memory_order_release); }
LogCapture::~LogCapture() {
  active_capture.store(nullptr);
  while (capture_users.load() != 0) std::this_thread::yield();
}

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
