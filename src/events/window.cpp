// window.cpp: copies, the clock rule and the debug texts of the window values.
#include "events/window.hpp"

#include <chrono>
#include <ctime>
#include <limits>

namespace tarvox {

std::vector<TabInstance> clone_tab_list(const std::vector<TabInstance>& list) { return list; }

std::uint64_t nanos_from(std::int64_t seconds, std::int64_t nanoseconds) {
  std::int64_t product = 0;
  std::int64_t sum = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &product)) return 0;
  if (__builtin_add_overflow(product, nanoseconds, &sum)) return 0;
  return static_cast<std::uint64_t>(sum);
}

std::uint64_t now_nanos() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return nanos_from(ts.tv_sec, ts.tv_nsec);
}

std::string EventBusError::display() const {
  switch (kind) {
    case Kind::ChannelSend: return fmt::format("Channel send error: {}", text);
    case Kind::ChannelReceive: return fmt::format("Channel receive error: {}", text);
    case Kind::Disconnected: return "Event bus is disconnected";
    case Kind::SubscriberLimitExceeded: return "Subscriber limit exceeded";
    case Kind::Serialization: return fmt::format("Event serialization error: {}", text);
  }
  return {};
}

namespace {

// Decodes one UTF-8 sequence at `i`; -1 for a byte that starts none.
int decode_utf8(std::string_view s, std::size_t& i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return -1;
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either:
  // copied through, they would make the log line invalid.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  out = cp;
  i += len;
  return len;
}

bool is_escaped_control(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t cp = 0;
    if (decode_utf8(text, i, cp) < 0) {
      // Not UTF-8: show the byte as U+FFFD, as a lossy text conversion would.
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (is_escaped_control(cp)) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        else out.append(text.substr(start, i - start));
    }
  }
  out.push_back('"');
  return out;
}

namespace {

std::string opt_text(const std::optional<std::string>& v) { return v ? "Some(" + debug_quote(*v) + ")" : "None"; }
std::string opt_id(const std::optional<std::uint32_t>& v) { return v ? fmt::format("Some({})", *v) : "None"; }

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
  return fmt::format("TabInstance {{ id: {}, title: {}, active: {}, char_name: {} }}", t.id, debug_quote(t.title),
                     t.active, opt_text(t.char_name));
}

std::string debug_text(const WindowEvent& event) {
  using namespace events;
  auto ids = [](const std::vector<std::uint32_t>& v) { return list_text(v, [](std::uint32_t x) { return std::to_string(x); }); };
  return std::visit(
      [&](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowDetected>)
          return fmt::format("WindowDetected {{ instance: {}, timestamp: {} }}", debug_text(e.instance), e.timestamp);
        else if constexpr (std::is_same_v<E, WindowClosed>)
          return fmt::format("WindowClosed {{ window_id: {}, timestamp: {} }}", e.window_id, e.timestamp);
        else if constexpr (std::is_same_v<E, FocusChanged>)
          return fmt::format("FocusChanged {{ previous_id: {}, current_id: {}, timestamp: {} }}", opt_id(e.previous_id),
                             e.current_id, e.timestamp);
        else if constexpr (std::is_same_v<E, TitleChanged>)
          return fmt::format("TitleChanged {{ window_id: {}, old_title: {}, new_title: {}, timestamp: {} }}", e.window_id,
                             debug_quote(e.old_title), debug_quote(e.new_title), e.timestamp);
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
