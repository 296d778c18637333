// text.hpp: the Unicode operations the program needs, over ICU.
#pragma once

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

}  // namespace tarvox::text
