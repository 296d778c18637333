// window.cpp: copies, the clock rule and the debug texts of the window values.
#include "events/window.hpp"

#include <chrono>
#include <ctime>
#include <limits>

#include "platform/text/debug_text.hpp"

namespace tarvox {

// Returning the const reference by value copies every TabInstance, so the caller gets a list it
// can change without touching the one passed in.
std::vector<TabInstance> clone_tab_list(const std::vector<TabInstance>& list) { return list; }

std::uint64_t nanos_from(std::int64_t seconds, std::int64_t nanoseconds) {
  std::int64_t product = 0;
  std::int64_t sum = 0;
  // Seconds are scaled to nanoseconds with checked arithmetic, so a reading too large for a signed
  // 64-bit count gives 0 instead of a wrapped value. For example, (2, 500) gives 2,000,000,500.
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &product)) return 0;
  if (__builtin_add_overflow(product, nanoseconds, &sum)) return 0;
  return static_cast<std::uint64_t>(sum);
}

std::uint64_t now_nanos() {
  timespec ts{};
  // CLOCK_REALTIME follows the system time, so two readings can go backwards when the clock is set
  // back; the registry's sequence, not this value, orders events.
  clock_gettime(CLOCK_REALTIME, &ts);
  return nanos_from(ts.tv_sec, ts.tv_nsec);
}

// Disconnected and SubscriberLimitExceeded ignore `text`; only the three payload kinds print it.
std::string EventBusError::display() const {
  switch (kind) {
    case Kind::ChannelSend:
      return fmt::format("Channel send error: {}", text);
    case Kind::ChannelReceive:
      return fmt::format("Channel receive error: {}", text);
    case Kind::Disconnected:
      return "Event bus is disconnected";
    case Kind::SubscriberLimitExceeded:
      return "Subscriber limit exceeded";
    case Kind::Serialization:
      return fmt::format("Event serialization error: {}", text);
  }
  // Reached only for a Kind value outside the enumerators, such as one cast from an integer; it
  // yields an empty string.
  return {};
}

namespace {

// Joins the rendered items with ", " inside brackets, so {3, 7} gives "[3, 7]" and an empty vector
// gives "[]".
template <class T, class F>
std::string list_text(const std::vector<T>& items, F each) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += each(items[i]);
  }
  return out + "]";
}

}  // namespace

std::string debug_text(const TabInstance& t) {
  // The doubled braces are fmt escapes for literal braces. The title is quoted by debug_quote, and
  // char_name is shown through debug_option, so an absent name stays distinct from an empty one.
  return fmt::format("TabInstance {{ id: {}, title: {}, active: {}, char_name: {} }}", t.id, debug_quote(t.title),
                     t.active, debug_option(t.char_name));
}

std::string debug_text(const WindowEvent& event) {
  using namespace events;
  auto ids = [](const std::vector<std::uint32_t>& v) {
    return list_text(v, [](std::uint32_t x) { return std::to_string(x); });
  };
  // The if constexpr chain picks the branch by the exact alternative type. The final else takes
  // the one alternative not tested, SystemError. A new variant alternative would land there and
  // compile only if it had the same three fields.
  return std::visit(
      [&](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowDetected>)
          return fmt::format("WindowDetected {{ instance: {}, timestamp: {} }}", debug_text(e.instance), e.timestamp);
        else if constexpr (std::is_same_v<E, WindowClosed>)
          return fmt::format("WindowClosed {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
        else if constexpr (std::is_same_v<E, FocusChanged>)
          return fmt::format("FocusChanged {{ previous_id: {}, current_id: {}, timestamp: {} }}",
                             debug_option(e.previous_id), e.current_id, e.timestamp);
        else if constexpr (std::is_same_v<E, TitleChanged>)
          return fmt::format("TitleChanged {{ window_id: {}, old_title: {}, new_title: {}, timestamp: {} }}",
                             e.window_id, debug_quote(e.old_title), debug_quote(e.new_title), e.timestamp);
        else if constexpr (std::is_same_v<E, RefreshRequested>)
          return "RefreshRequested";
        else if constexpr (std::is_same_v<E, WindowListRefreshed>)
          return fmt::format("WindowListRefreshed {{ instances: {}, timestamp: {} }}",
                             list_text(e.instances, [](const TabInstance& t) { return debug_text(t); }), e.timestamp);
        else if constexpr (std::is_same_v<E, ShowWindowRequested>)
          return fmt::format("ShowWindowRequested {{ window_id: {} }}", e.window_id);
        else if constexpr (std::is_same_v<E, WindowShown>)
          return fmt::format("WindowShown {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
        else if constexpr (std::is_same_v<E, ShowWindowFailed>)
          return fmt::format("ShowWindowFailed {{ window_id: {}, error: {} }}", e.window_id, debug_quote(e.error));
        else if constexpr (std::is_same_v<E, TabOrderChanged>)
          return fmt::format("TabOrderChanged {{ old_order: {}, new_order: {} }}", ids(e.old_order), ids(e.new_order));
        else
          return fmt::format("SystemError {{ operation: {}, error: {}, timestamp: {} }}", debug_quote(e.operation),
                             debug_quote(e.error), e.timestamp);
      },
      event);
}

}  // namespace tarvox
