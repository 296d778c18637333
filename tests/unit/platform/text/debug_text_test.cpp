#include "platform/text/debug_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvox {
namespace {

// Every form the log writers and the debug texts have met: each invalid byte
// is one step of one byte, every valid character one step of its length.
TEST(DecodeUtf8, StepsOverCharactersAndRejectsWhatIsNoUtf8) {
  struct Case {
    std::string_view bytes;
    std::vector<std::optional<char32_t>> steps;
  };
  const auto bad = std::optional<char32_t>{};
  const Case cases[] = {
      {"a", {U'a'}},
      {"\xc3\xa9", {U'\u00e9'}},
      {"\xe2\x82\xac", {U'\u20ac'}},
      {"\xf0\x9f\x98\x80", {U'\U0001f600'}},
      // the last ones before the surrogates and before the end of Unicode
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", {U'\ud7ff', U'\U0010ffff'}},
      {"\xff", {bad}},
      {"\x80", {bad}},
      // overlong forms of NUL and of '/'
      {"\xC0\x80", {bad, bad}},
      {"\xc0\xaf", {bad, bad}},
      {"\xE0\x80\xAF", {bad, bad, bad}},
      {"\xF0\x80\x80\xAF", {bad, bad, bad, bad}},
      // a surrogate, a value past U+10FFFF
      {"\xED\xA0\x80", {bad, bad, bad}},
      {"\xF4\x90\x80\x80", {bad, bad, bad, bad}},
      // truncated at the end, and cut by a character that follows
      {"\xe2\x82", {bad, bad}},
      {"\xe2\x82"
       " ",
       {bad, bad, U' '}},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<char32_t>> steps;
    for (std::size_t i = 0; i < c.bytes.size();) steps.push_back(text::decode_utf8(c.bytes, i));
    EXPECT_EQ(steps, c.steps) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(DecodeUtf8, AppendGivesTheBytesBack) {
  const std::string_view valid = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xF4\x8F\xBF\xBF";
  std::string out;
  for (std::size_t i = 0; i < valid.size();) text::append_utf8(out, *text::decode_utf8(valid, i));
  EXPECT_EQ(out, valid);
}

TEST(DebugQuote, NotUtf8IsReplaced) {
  const std::string_view bad = "\xEF\xBF\xBD";
  auto times = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += bad;
    return out;
  };
  const std::pair<std::string_view, std::string> cases[] = {
      {"a\xff"
       "b",
       "\"a" + times(1) + "b\""},
      // shaped like UTF-8 but not: an overlong NUL and slash, a surrogate,
      // a value past U+10FFFF; each byte shows as U+FFFD
      {"\xC0\x80", "\"" + times(2) + "\""},
      {"\xE0\x80\xAF", "\"" + times(3) + "\""},
      {"\xED\xA0\x80", "\"" + times(3) + "\""},
      {"\xF4\x90\x80\x80", "\"" + times(4) + "\""},
      // the edges that are valid stay as they are
      {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\"\xED\x9F\xBF\xF4\x8F\xBF\xBF\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quote(text), quoted) << quoted;
}

// The five short escapes, \0, and \u{…} for every other control (\b and
// \f too, which JSON would write short).
TEST(DebugQuote, EscapesQuotesBackslashesAndControls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"1\n2\r3\t4", R"("1\n2\r3\t4")"},
      {std::string_view("\0", 1), R"("\0")"},
      {"\b\f\x1b\x7f", R"("\u{8}\u{c}\u{1b}\u{7f}")"},
      {"\xC2\x9B \xC3\xA9", "\"\\u{9b} \xC3\xA9\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(debug_quote(text), quoted);
}

TEST(DebugOption, SomeOrNone) {
  EXPECT_EQ(debug_option(std::optional<std::uint32_t>{7}), "Some(7)");
  EXPECT_EQ(debug_option(std::optional<std::uint32_t>{}), "None");
  EXPECT_EQ(debug_option(std::optional<std::string>{"a\"b"}), R"(Some("a\"b"))");
  EXPECT_EQ(debug_option(std::optional<std::string>{}), "None");
}

}  // namespace
}  // namespace tarvox
