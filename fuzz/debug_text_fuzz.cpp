// Fuzzes the debug text of TabInstance and WindowEvent: whatever bytes a
// window title holds, the text a log line prints is valid UTF-8 without raw
// control characters, and a valid title reads back from its quoted form.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "events/window.hpp"
#include "input.hpp"
#include "platform/text/debug_text.hpp"

namespace {

using namespace tarvox;

// Reverses debug_quote for valid UTF-8; nothing when the quoting is malformed.
std::optional<std::string> unquote(std::string_view q) {
  // Both ends must be quotes and the string must hold at least two bytes, so the two-byte text ""
  // gives an empty title while a lone quote is rejected.
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return std::nullopt;
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size(); ++i) {
    // An unescaped quote inside the body cannot come from quoting, so the text counts as
    // malformed.
    if (q[i] == '"') return std::nullopt;
    if (q[i] != '\\') {
      out += q[i];
      continue;
    }
    // A backslash as the last body character has nothing to escape.
    if (++i == q.size()) return std::nullopt;
    switch (q[i]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'u': {
        const auto close = q.find('}', i);
        if (i + 1 >= q.size() || q[i + 1] != '{' || close == std::string_view::npos) return std::nullopt;
        const auto hex = std::string(q.substr(i + 2, close - i - 2));
        if (hex.empty() || hex.size() > 6) return std::nullopt;
        const auto cp = std::stoul(hex, nullptr, 16);
        // The code point is re-encoded as UTF-8: one byte below 0x80, two bytes below 0x800, e.g.
        // 0x85 gives 0xC2 0x85.
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | (cp >> 6));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          return std::nullopt;  // only C0, DEL and C1 controls are escaped
        }
        // Moving to the '}' lets the loop's increment resume just after the escape.
        i = close;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Every text a log line could print must pass all three checks, whatever bytes went in.
void check_text(const std::string& text) {
  FUZZ_CHECK(fuzz::is_strict_utf8(text));
  FUZZ_CHECK(fuzz::has_no_raw_control(text));
  FUZZ_CHECK(fuzz::has_no_c1_control(text));
}

// Fields are read in order from the shared cursor; a flag byte decides whether char_name is set,
// so inputs reach both cases.
TabInstance read_instance(fuzz::Input& in) {
  TabInstance t;
  t.id = in.u32();
  t.title = in.text();
  t.active = in.flag();
  if (in.flag()) t.char_name = in.text();
  return t;
}

WindowEvent read_event(fuzz::Input& in) {
  using namespace events;
  // The byte modulo 11 picks the event kind, e.g. byte 25 gives 3, TitleChanged; 10 falls to the
  // default, SystemError.
  switch (in.byte() % 11) {
    case 0:
      // Braced initialisers evaluate left to right, so the instance's bytes come before the
      // timestamp's.
      return WindowDetected{read_instance(in), in.u64()};
    case 1:
      return WindowClosed{in.u32(), in.u64()};
    case 2: {
      std::optional<std::uint32_t> previous;
      if (in.flag()) previous = in.u32();
      return FocusChanged{previous, in.u32(), in.u64()};
    }
    case 3: {
      auto id = in.u32();
      auto old_title = in.text();
      auto new_title = in.text();
      return TitleChanged{id, std::move(old_title), std::move(new_title), in.u64()};
    }
    case 4:
      return RefreshRequested{};
    case 5: {
      // At most three instances keep one input from spreading over too many records.
      std::vector<TabInstance> list(in.byte() % 4);
      for (auto& t : list) t = read_instance(in);
      return WindowListRefreshed{std::move(list), in.u64()};
    }
    case 6:
      return ShowWindowRequested{in.u32()};
    case 7:
      return WindowShown{in.u32(), in.u64()};
    case 8: {
      auto id = in.u32();
      return ShowWindowFailed{id, in.text()};
    }
    case 9: {
      // Each order holds zero to four ids, and both lengths are read before any id.
      std::vector<std::uint32_t> old_order(in.byte() % 5), new_order(in.byte() % 5);
      for (auto& v : old_order) v = in.u32();
      for (auto& v : new_order) v = in.u32();
      return TabOrderChanged{std::move(old_order), std::move(new_order)};
    }
    default: {
      auto operation = in.text();
      auto error = in.text();
      return SystemError{std::move(operation), std::move(error), in.u64()};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The whole input as one title, quoted.
  const auto whole = fuzz::as_text(data, size);
  const std::string quoted = debug_quote(whole);
  check_text(quoted);
  // The round trip is required only for strict UTF-8 input; any other input only has to quote into
  // clean text.
  if (fuzz::is_strict_utf8(whole)) FUZZ_CHECK(unquote(quoted) == std::string(whole));

  // The same bytes as a record and as an event.
  fuzz::Input a(data, size);
  check_text(debug_text(read_instance(a)));
  // A fresh cursor starts again at the first byte, so the record and the event are built from
  // identical data.
  fuzz::Input b(data, size);
  check_text(debug_text(read_event(b)));
  return 0;
}
