// text.cpp: ICU behind the few text operations of the program.
#include "platform/text/text.hpp"

#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ushape.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tarvox::text {
namespace {

// Next code point at i, or -1 for an invalid sequence (i then moves one byte).
UChar32 next(std::string_view s, int32_t& i) {
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

// Arabic letters that u_shapeArabic gives joined forms.
bool is_arabic(UChar32 c) { return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F); }

std::string to_utf8(const std::vector<UChar>& units, int32_t length) {
  std::string out;
  icu::UnicodeString(false, units.data(), length).toUTF8String(out);
  return out;
}

// The first `length` units less the bidi controls (all in the BMP), which
// have no glyph; ICU's reordering leaves the Arabic letter mark in place.
std::string to_utf8_without_controls(std::vector<UChar>& units, int32_t length) {
  const auto kept = std::remove_if(units.begin(), units.begin() + length,
                                   [](UChar u) { return u_hasBinaryProperty(u, UCHAR_BIDI_CONTROL); });
  return to_utf8(units, static_cast<int32_t>(kept - units.begin()));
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
    if (next(s, i) < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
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

std::string shorten(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return std::string(s);
  std::size_t cut = max_bytes;
  // Back off continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  std::string out(s.substr(0, cut));
  out += "\u2026";
  return out;
}

std::string display_form(std::string_view s) {
  const icu::UnicodeString logical =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  std::vector<UChar> units;
  units.reserve(static_cast<std::size_t>(logical.length()));
  bool arabic = false;
  bool reorder = false;
  for (int32_t i = 0; i < logical.length();) {
    const UChar32 c = logical.char32At(i);
    const int32_t width = U16_LENGTH(c);
    arabic |= is_arabic(c);
    const UCharDirection direction = u_charDirection(c);
    // Bidi controls still steer the order below, so they go only after it.
    const bool control = u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
    reorder |= control || direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
    if (control || !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
      for (int32_t k = 0; k < width; ++k) units.push_back(logical.charAt(i + k));
    i += width;
  }
  auto length = static_cast<int32_t>(units.size());

  UErrorCode status = U_ZERO_ERROR;
  if (arabic) {
    // Joined forms are chosen in logical order; a lam-alef pair becomes one
    // ligature, so the text can only shrink.
    std::vector<UChar> shaped(units.size() + 1);
    const int32_t n =
        u_shapeArabic(units.data(), length, shaped.data(), static_cast<int32_t>(shaped.size()),
                      U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_GROW_SHRINK | U_SHAPE_TEXT_DIRECTION_LOGICAL, &status);
    if (U_SUCCESS(status)) {
      units.swap(shaped);
      length = n;
    }
    status = U_ZERO_ERROR;
  }
  if (!reorder) return to_utf8(units, length);

  std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_openSized(length, 0, &status), &ubidi_close);
  if (U_SUCCESS(status)) ubidi_setPara(bidi.get(), units.data(), length, UBIDI_DEFAULT_LTR, nullptr, &status);
  std::vector<UChar> visual(static_cast<std::size_t>(length) + 1);
  int32_t n = 0;
  if (U_SUCCESS(status))
    n = ubidi_writeReordered(bidi.get(), visual.data(), static_cast<int32_t>(visual.size()),
                             UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
  if (U_FAILURE(status)) return to_utf8_without_controls(units, length);
  return to_utf8_without_controls(visual, n);
}

}  // namespace tarvox::text
