// Fuzzes the texts the UI draws (a title cut to its shown length, then put in
// display form): always strict UTF-8, no invisible format character left,
// and never more characters than the cut has bytes, so a hostile title
// cannot overflow what ImGui draws of it.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "platform/text/text.hpp"

namespace {

constexpr std::size_t kShownBytes = 256;

std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool has_format_character(std::string_view s) {
  static const std::string_view format[] = {"\u200B", "\u200C", "\u200D", "\u200E", "\u200F", "\u202A",
                                            "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067",
                                            "\u2068", "\u2069", "\u061C", "\uFEFF"};
  for (auto f : format)
    if (s.find(f) != std::string_view::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto title = tarvox::fuzz::as_text(data, size);
  const std::string cut = tarvox::text::shorten(title, kShownBytes);
  FUZZ_CHECK(cut.size() <= kShownBytes + 3);
  FUZZ_CHECK(title.starts_with(cut) || cut.ends_with("\u2026"));
  const std::string shown = tarvox::text::display_form(cut);
  FUZZ_CHECK(tarvox::fuzz::is_strict_utf8(shown));
  FUZZ_CHECK(!has_format_character(shown));
  FUZZ_CHECK(characters(shown) <= cut.size());
  return 0;
}
