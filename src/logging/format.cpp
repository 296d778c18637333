// format.cpp: the text and JSON line writers.
#include "logging/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/text/debug_text.hpp"

namespace tarvox::logging {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One character at `s[i]`; a byte that starts none gives U+FFFD.
char32_t decode(std::string_view s, std::size_t& i) { return text::decode_utf8(s, i).value_or(kReplacement); }

using text::append_utf8;

// C0 controls, DEL and the C1 controls (a terminal may take U+009B for CSI).
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Text form: controls escaped, invalid UTF-8 replaced; with `quoted`, also
// '"' and '\\' so the value can be read back between quotes.
void append_text(std::string& out, std::string_view s, bool quoted) {
  for (std::size_t i = 0; i < s.size();) {
    // Plain printable ASCII goes over in runs.
    std::size_t run = i;
    while (run < s.size() && s[run] >= 0x20 && s[run] < 0x7F && !(quoted && (s[run] == '"' || s[run] == '\\'))) ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    // decode takes i by reference, and the loop relies on it moving i forward past the character
    // it reads.
    const char32_t cp = decode(s, i);
    if (const std::string_view escape = text::debug_short_escape(cp); !escape.empty())
      out += escape;
    else if (is_control(cp))
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    else
      append_utf8(out, cp);
  }
}

// Where a text longer than kMaxTextBytes is cut: at a character boundary, so
// the kept part stays valid UTF-8.
std::size_t cut_point(std::string_view s) {
  // Starts at byte 1024 and steps back over continuation bytes (10xxxxxx). If a 3-byte character
  // spans bytes 1023 to 1025, s[1024] is a continuation byte, so end becomes 1023 and the whole
  // character is dropped.
  if (s.size() <= kMaxTextBytes) return s.size();
  std::size_t end = kMaxTextBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return end;
}

// What stands after a cut text: an ellipsis and the text's whole length.
void append_cut_mark(std::string& out, std::size_t full_size) {
  // A 5000-byte message that is cut ends with "…(5000 bytes)" after its kept part.
  fmt::format_to(std::back_inserter(out), "…({} bytes)", full_size);
}

// A message or a field value in a text line, cut when it is too long.
void append_value_text(std::string& out, std::string_view s, bool quoted) {
  // The cut comes before escaping, so escapes can make the written part longer than kMaxTextBytes.
  const auto keep = cut_point(s);
  append_text(out, s.substr(0, keep), quoted);
  if (keep < s.size()) append_cut_mark(out, s.size());
}

// Text values are written as they are unless they would read ambiguously.
bool needs_quotes(std::string_view s) {
  // An empty value is quoted so it does not read as missing. Blanks, controls, '=', '"' and '\\'
  // would blur the name=value split. Bytes of 0x80 and above do not force quotes.
  if (s.empty()) return true;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '=' || c == '\\') return true;
  }
  return false;
}

// Only messages and field values pass may_cut; targets, file names and field names are written
// whole.
void append_json_string(std::string& out, std::string_view s, bool may_cut = false) {
  const auto full_size = s.size();
  if (may_cut) s = s.substr(0, cut_point(s));
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    std::size_t run = i;
    while (run < s.size() && s[run] >= 0x20 && s[run] < 0x7F && s[run] != '"' && s[run] != '\\') ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const char32_t cp = decode(s, i);
    if (const std::string_view escape = text::json_short_escape(cp); !escape.empty())
      out += escape;
    else if (is_control(cp))
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<std::uint32_t>(cp));
    else
      append_utf8(out, cp);
  }
  // The cut mark is placed before the closing quote, so it stays part of the JSON string.
  if (s.size() < full_size) append_cut_mark(out, full_size);
  out.push_back('"');
}

// The level right-aligned in five columns, so the messages line up.
void append_padded_level(std::string& out, Level level) {
  const std::string_view name = level_name(level);
  // The min guards against a name longer than five columns, which would otherwise underflow;
  // "INFO" gets one leading space.
  out.append(5 - std::min<std::size_t>(name.size(), 5), ' ');
  out += name;
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace:
      return "\x1b[35m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Error:
      return "\x1b[31m";
  }
  // A value outside the five listed levels gets no colour code.
  return "";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

struct Civil {
  int year;
  unsigned month, day, hour, minute, second;
  long long micros;
};

// Calendar arithmetic only: no time-zone lookup, no lock.
Civil to_civil(Clock::time_point time) {
  using namespace std::chrono;
  // floor rather than truncation, so times before the epoch still land on the right UTC day and
  // second.
  const auto us = time_point_cast<microseconds>(time);
  const auto day = floor<days>(us);
  const year_month_day ymd{day};
  const hh_mm_ss hms{floor<seconds>(us - day)};
  return Civil{static_cast<int>(ymd.year()),
               static_cast<unsigned>(ymd.month()),
               static_cast<unsigned>(ymd.day()),
               static_cast<unsigned>(hms.hours().count()),
               static_cast<unsigned>(hms.minutes().count()),
               static_cast<unsigned>(hms.seconds().count()),
               static_cast<long long>((us - floor<seconds>(us)).count())};
}

template <class I>
void append_int(std::string& out, I value) {
  // fmt::format_int formats into its own inline buffer, so there is no heap allocation on the hot
  // path.
  const fmt::format_int text(value);
  out.append(text.data(), text.size());
}

// Writes exactly `width` digits with zero padding and drops any higher digits; the caller must
// pass a value that is not negative and fits, since a negative value would yield non-digits. Month
// 7 at width 2 gives "07".
void append_digits(std::string& out, long long value, int width) {
  char digits[20];
  for (int k = width - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<std::size_t>(width));
}

void append_timestamp(std::string& out, Clock::time_point time) {
  const auto c = to_civil(time);
  // Years outside 0 to 9999 do not fit four digits, so fmt prints them with sign and full width
  // (-1 gives "-001", 10000 gives "10000").
  if (c.year < 0 || c.year > 9999) {
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", c.year, c.month, c.day,
                   c.hour, c.minute, c.second, c.micros);
    return;
  }
  append_digits(out, c.year, 4);
  out.push_back('-');
  append_digits(out, c.month, 2);
  out.push_back('-');
  append_digits(out, c.day, 2);
  out.push_back('T');
  append_digits(out, c.hour, 2);
  out.push_back(':');
  append_digits(out, c.minute, 2);
  out.push_back(':');
  append_digits(out, c.second, 2);
  out.push_back('.');
  append_digits(out, c.micros, 6);
  out.push_back('Z');
}

}  // namespace

// Uses the quoted mode, so '"' and '\\' are escaped; it never cuts, however long the text.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  append_text(out, text, true);
  out.push_back('"');
  return out;
}

std::string format_timestamp(Clock::time_point time) {
  std::string out;
  append_timestamp(out, time);
  return out;
}

std::string format_date(Clock::time_point time) {
  const auto c = to_civil(time);
  // The date is computed by the same UTC arithmetic as the timestamps, so a line and its file date
  // agree.
  return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

std::string format_text_line(const Event& event, Clock::time_point time, TextStyle style) {
  std::string out;
  out.reserve(96 + event.message.size());
  // Without colour, open and close add nothing, so plain lines have exactly the same layout minus
  // the codes.
  auto open = [&](std::string_view code) {
    if (style.colour) out += code;
  };
  auto close = [&] {
    if (style.colour) out += kReset;
  };

  open(kDim);
  append_timestamp(out, time);
  close();
  out.push_back(' ');
  open(level_colour(event.level));
  append_padded_level(out, event.level);
  close();
  out.push_back(' ');
  if (style.with_target) {
    open(kDim);
    append_text(out, event.target, false);
    out.push_back(':');
    close();
    out.push_back(' ');
  }
  // Events with an empty file name leave out the whole "file:line:" part.
  if (!event.file.empty()) {
    open(kDim);
    append_text(out, event.file, false);
    out.push_back(':');
    append_int(out, event.line);
    out.push_back(':');
    close();
    out.push_back(' ');
  }
  append_value_text(out, event.message, false);
  for (const auto& field : event.fields) {
    out.push_back(' ');
    open(kItalic);
    append_text(out, field.name, false);
    close();
    open(kDim);
    out.push_back('=');
    close();
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) {
            const bool quoted = needs_quotes(v) || v.size() > kMaxTextBytes;  // the cut mark holds a blank
            if (quoted) out.push_back('"');
            append_value_text(out, v, quoted);
            if (quoted) out.push_back('"');
          } else if constexpr (std::is_same_v<T, DebugValue>) {
            // Debug values are never quoted, but they are still cut at kMaxTextBytes.
            append_value_text(out, v.text, false);
          } else if constexpr (std::is_same_v<T, bool>) {
            out += v ? "true" : "false";
          } else {
            // Only std::int64_t and std::uint64_t are left here.
            append_int(out, v);
          }
        },
        field.value);
  }
  // Escaping turns every line feed inside the text into "\n", so this is the only line break in
  // the line.
  out.push_back('\n');
  return out;
}

std::string format_json_line(const Event& event, Clock::time_point time) {
  std::string out;
  out.reserve(160 + event.message.size());
  out += "{\"timestamp\":\"";
  append_timestamp(out, time);
  out += "\",\"level\":\"";
  // Level names and timestamps hold no characters that need escaping, so they are written raw.
  out += level_name(event.level);
  out += "\",\"target\":";
  append_json_string(out, event.target);
  if (!event.file.empty()) {
    out += ",\"filename\":";
    append_json_string(out, event.file);
    out += ",\"line_number\":";
    append_int(out, event.line);
  }
  out += ",\"fields\":{\"message\":";
  append_json_string(out, event.message, true);
  for (const auto& field : event.fields) {
    out.push_back(',');
    append_json_string(out, field.name);
    out.push_back(':');
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // Booleans and integers stay unquoted so JSON keeps their kind; strings and debug values
          // may be cut.
          if constexpr (std::is_same_v<T, std::string>)
            append_json_string(out, v, true);
          else if constexpr (std::is_same_v<T, DebugValue>)
            append_json_string(out, v.text, true);
          else if constexpr (std::is_same_v<T, bool>)
            out += v ? "true" : "false";
          else
            append_int(out, v);
        },
        field.value);
  }
  // Closes "fields", then the outer object.
  out += "}}\n";
  return out;
}

}  // namespace tarvox::logging
