// text.cpp: ICU behind the few text operations of the program.
#include "platform/text/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tarvox::text {
namespace {

// Next code point at i, or -1 for an invalid sequence (i then moves one byte).
UChar32 next(std::string_view s, int32_t& i) {
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

}  // namespace

std::string_view trim(std::string_view s) {
  int32_t begin = 0;
  while (begin < static_cast<int32_t>(s.size())) {
    int32_t i = begin;
    UChar32 c = next(s, i);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = i;
  }
  s.remove_prefix(static_cast<std::size_t>(begin));
  // Walk forward and remember where the last non-space character ends.
  int32_t end = 0;
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    UChar32 c = next(s, i);
    if (c < 0 || !u_isUWhiteSpace(c)) end = i;
  }
  return s.substr(0, static_cast<std::size_t>(end));
}

std::string to_upper(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string to_lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size()))
    if (next(s, i) < 0) return false;
  return true;
}

std::string lossy_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    int32_t start = i;
    if (next(s, i) < 0) out += "\xEF\xBF\xBD";
    else out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

bool is_alphanumeric(std::string_view s) {
  int32_t i = 0;
  while (i < static_cast<int32_t>(s.size())) {
    UChar32 c = next(s, i);
    if (c < 0) return false;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
    const auto type = u_charType(c);
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER) continue;
    return false;
  }
  return true;
}

}  // namespace tarvox::text
