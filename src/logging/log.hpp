// log.hpp: the log calls every part of the program makes (level, target,
// message, named fields). Disabled events cost one filter check, no formatting.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tarvox::logging {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

std::string_view level_name(Level level);  // "TRACE" … "ERROR"

// A value in its debug form (a list of quoted names, a record): text lines
// show it as it is, unquoted; JSON lines as a string.
struct DebugValue {
  std::string text;
};

// A field value keeps its kind so JSON lines can write numbers as numbers.
using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t, bool, DebugValue>;

struct Field {
  std::string_view name;
  FieldValue value;

  Field(std::string_view n, std::string v) : name(n), value(std::move(v)) {}
  Field(std::string_view n, std::string_view v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, const char* v) : name(n), value(std::string(v)) {}
  Field(std::string_view n, bool v) : name(n), value(v) {}
  Field(std::string_view n, DebugValue v) : name(n), value(std::move(v)) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) Field(std::string_view n, I v) {
    name = n;
    if constexpr (std::is_signed_v<I>)
      value = static_cast<std::int64_t>(v);
    else
      value = static_cast<std::uint64_t>(v);
  }
};

using Fields = std::vector<Field>;

struct Event {
  Level level;
  std::string_view target;
  std::string_view file;
  int line;
  std::string message;
  Fields fields;
};

// True when the installed filter lets an event of this level and target through.
bool enabled(Level level, std::string_view target);

// Hands a formatted event to the installed pipeline (never waits on a file,
// never throws).
void emit(Event event);

// For the paths that end the process at once: waits at most `limit` until
// standard output has the lines queued for it (the daily file's are lost, as
// such an end says).
void flush_before_exit(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// The most verbose level the installed filter lets through for `target`
// itself; nothing when no pipeline is installed or the target is off.
std::optional<Level> most_verbose_level(std::string_view target);

// Sees every event of every level, ahead of the pipeline, while installed:
// how tests record what was logged.
class EventTap {
 public:
  virtual void record(const Event& event) = 0;

 protected:
  ~EventTap() = default;
};

// Installs `tap`, or removes the one installed when null; one at a time.
// Removal returns once no thread is still inside the removed tap.
void set_event_tap(EventTap* tap);

}  // namespace tarvox::logging

#define TT_LOG_IMPL(lvl, target, fields, ...)                                                             \
  do {                                                                                                    \
    if (::tarvox::logging::enabled(lvl, target)) {                                                        \
      ::tarvox::logging::emit(                                                                            \
          ::tarvox::logging::Event{lvl, target, __FILE__, __LINE__, ::fmt::format(__VA_ARGS__), fields}); \
    }                                                                                                     \
  } while (0)

// TT_INFO(target, format, args...); the _F forms take fields first:
// TT_ERROR_F(target, (::tarvox::logging::Fields{{"id", id}}), "Failed to seed window");
#define TT_TRACE(target, ...) TT_LOG_IMPL(::tarvox::logging::Level::Trace, target, {}, __VA_ARGS__)
#define TT_DEBUG(target, ...) TT_LOG_IMPL(::tarvox::logging::Level::Debug, target, {}, __VA_ARGS__)
#define TT_INFO(target, ...) TT_LOG_IMPL(::tarvox::logging::Level::Info, target, {}, __VA_ARGS__)
#define TT_WARN(target, ...) TT_LOG_IMPL(::tarvox::logging::Level::Warn, target, {}, __VA_ARGS__)
#define TT_ERROR(target, ...) TT_LOG_IMPL(::tarvox::logging::Level::Error, target, {}, __VA_ARGS__)
#define TT_TRACE_F(target, fields, ...) TT_LOG_IMPL(::tarvox::logging::Level::Trace, target, fields, __VA_ARGS__)
#define TT_DEBUG_F(target, fields, ...) TT_LOG_IMPL(::tarvox::logging::Level::Debug, target, fields, __VA_ARGS__)
#define TT_INFO_F(target, fields, ...) TT_LOG_IMPL(::tarvox::logging::Level::Info, target, fields, __VA_ARGS__)
#define TT_WARN_F(target, fields, ...) TT_LOG_IMPL(::tarvox::logging::Level::Warn, target, fields, __VA_ARGS__)
#define TT_ERROR_F(target, fields, ...) TT_LOG_IMPL(::tarvox::logging::Level::Error, target, fields, __VA_ARGS__)
