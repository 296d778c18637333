// text.hpp: the Unicode operations the program needs, over ICU.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvox::text {

// Removes White_Space characters at both ends (invalid UTF-8 is kept as is).
std::string_view trim(std::string_view s);
// Full Unicode case mapping (ß → SS), locale-independent.
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
bool is_valid_utf8(std::string_view s);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string lossy_utf8(std::string_view s);
// True when every character is Unicode Alphabetic or numeric (Nd, Nl, No);
// false on invalid UTF-8. The empty text is true.
bool is_alphanumeric(std::string_view s);

// `s` itself when it has at most `max_bytes` bytes; else its first bytes up
// to that limit, cut at a character boundary, followed by an ellipsis.
std::string shorten(std::string_view s, std::size_t max_bytes);
// The text as a renderer without shaping of its own must draw it, left to
// right: Arabic letters in their joined forms, right-to-left runs in visual
// order (mirrored brackets included), and no invisible format characters
// (bidi controls, joiners), which have no glyph. Invalid UTF-8 turns into
// U+FFFD.
std::string display_form(std::string_view s);

}  // namespace tarvox::text
