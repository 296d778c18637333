// log.cpp: the front of the pipeline: the filter check, the hand-off, and the
// process-wide slot of the installed pipeline.
#include "logging/log.hpp"

#include <atomic>
#include <thread>

#include "logging/pipeline.hpp"

namespace tarvox::logging {
namespace {

std::atomic<EventTap*> active_tap{nullptr};
// Emitters inside the tap; its removal waits for them to leave, so a thread
// that logs while a test ends never writes into a freed tap.
std::atomic<int> tap_users{0};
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
  if (active_tap.load(std::memory_order_acquire) != nullptr) return true;
  if (static_cast<std::uint8_t>(level) < lowest_enabled.load(std::memory_order_relaxed)) return false;
  const auto* pipeline = installed.load(std::memory_order_acquire);
  return pipeline != nullptr && pipeline->enabled(level, target);
}

void emit(Event event) {
  try {
    if (active_tap.load(std::memory_order_relaxed) != nullptr) {
      tap_users.fetch_add(1);
      struct Leave {
        ~Leave() { tap_users.fetch_sub(1); }
      } leave;
      if (auto* tap = active_tap.load()) tap->record(event);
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

void set_event_tap(EventTap* tap) {
  // Sequentially consistent, as the emitters' count: the count read below
  // is never one from before the removal.
  active_tap.store(tap);
  if (tap == nullptr)
    while (tap_users.load() != 0) std::this_thread::yield();
}

}  // namespace tarvox::logging
