// debug_text.cpp: the UTF-8 decoder and the debug forms.
#include "platform/text/debug_text.hpp"

#include <fmt/format.h>

namespace tarvox::text {

std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& i) {
  // The caller must keep i below s.size(), since s[i] is read before any bounds check.
  const auto b = static_cast<unsigned char>(s[i]);
  // The top bits of the lead byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
  // 11110xxx is 4; a continuation byte, or 0xF8 and above, gives 0.
  const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return std::nullopt;
  }
  // The lead byte keeps only its payload bits, and each continuation byte then shifts in six more;
  // e.g. C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    // A byte that is not 10xxxxxx ends the sequence; only the lead byte is skipped, so the next
    // call decodes that byte afresh.
    if ((c >> 6) != 0x2) {
      ++i;
      return std::nullopt;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either:
  // copied through, they would make a log line or a JSON text invalid.
  static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E.g. C0 80 decodes to 0, which is below kShortest[2] = 0x80, so it is rejected as overlong.
  if (cp < kShortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return std::nullopt;
  }
  i += len;
  return cp;
}

// Each branch mirrors one of decode_utf8's lengths; e.g. U+20AC gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The views point at string literals, so they stay valid; an empty view means the caller must
// escape c some other way.
std::string_view json_short_escape(char32_t c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return {};
  }
}

std::string_view debug_short_escape(char32_t c) {
  // JSON's but \b and \f, which the debug form writes as \u{8} and \u{c}.
  return c == '\b' || c == '\f' ? std::string_view{} : json_short_escape(c);
}

}  // namespace tarvox::text

namespace tarvox {
namespace {

bool is_escaped_control(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    // start marks the character's first byte, so a plain character is copied as its original bytes
    // rather than re-encoded.
    const std::size_t start = i;
    const auto cp = text::decode_utf8(text, i);
    if (!cp) {
      // Not UTF-8: show the byte as U+FFFD, as a lossy text conversion would.
      out += "\xEF\xBF\xBD";
      continue;
    }
    if (const std::string_view escape = text::debug_short_escape(*cp); !escape.empty())
      out += escape;
    else if (*cp == 0)
      out += "\\0";
    else if (is_escaped_control(*cp))
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*cp));
    else
      out.append(text.substr(start, i - start));
  }
  out.push_back('"');
  return out;
}

std::string debug_option(const std::optional<std::uint32_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string debug_option(const std::optional<std::string>& value) {
  // The text goes through debug_quote, e.g. Some("hi").
  return value ? fmt::format("Some({})", debug_quote(*value)) : std::string("None");
}

}  // namespace tarvox
