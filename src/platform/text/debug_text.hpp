// debug_text.hpp: the one UTF-8 decoder and the debug forms built on it: the
// quoted text and the Some/None optional; and JSON's short escapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvox::text {

// Decodes the UTF-8 character at `s[i]` and moves `i` past it. Overlong
// forms, surrogates, values past U+10FFFF, truncated sequences and stray
// bytes are no character: nothing, and `i` moves one byte.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& i);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);
// JSON's two-character escape of `c` (\" \\ \b \f \n \r \t), or empty.
std::string_view json_short_escape(char32_t c);
// The debug form's two-character escape of `c` (\" \\ \n \r \t), or empty.
std::string_view debug_short_escape(char32_t c);

}  // namespace tarvox::text

namespace tarvox {

// A text as the debug form quotes it: "…" with \" \\ \n \r \t \0 and \u{hex};
// bytes that are no UTF-8 show as U+FFFD, one each.
std::string debug_quote(std::string_view text);
// "Some(<value>)" or "None"; texts quoted as debug_quote does.
std::string debug_option(const std::optional<std::uint32_t>& value);
std::string debug_option(const std::optional<std::string>& value);

}  // namespace tarvox
