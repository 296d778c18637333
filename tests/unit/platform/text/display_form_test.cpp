// Texts put into the form a left-to-right renderer without shaping draws:
// right-to-left runs in visual order, Arabic letters joined, invisible
// format characters gone; and long texts cut at a character boundary.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.hpp"

namespace tarvox::text {
namespace {

TEST(DisplayForm, Table) {
  struct Case {
    const char* what;
    std::string logical;
    std::string visual;
  };
  const Case cases[] = {
      {"Latin stays", "Aurora", "Aurora"},
      {"Cyrillic, Greek and Latin Extended-A stay", "Имя Ελένη Łucja Żółć", "Имя Ελένη Łucja Żółć"},
      {"CJK stays", "李小龍", "李小龍"},
      {"Hebrew reads right to left", "שלום", "םולש"},
      {"a Hebrew name inside a Latin title keeps its place", "Tarvox - שלום (Aurora)", "Tarvox - םולש (Aurora)"},
      {"brackets in a right-to-left text are mirrored", "שלום (א)", "(א) םולש"},
      {"digits keep their order in a right-to-left text", "דני 42", "42 ינד"},
      // س ل ا م: initial seen, lam-alef as one final ligature, isolated meem.
      {"Arabic letters are joined, then read right to left", "سلام", "\uFEE1\uFEFC\uFEB3"},
      // م ح م د: initial, medial, medial, final.
      {"every Arabic letter takes its joined form", "محمد", "\uFEAA\uFEE4\uFEA4\uFEE3"},
      {"an override reverses and goes", "\u202Eabc\u202C", "cba"},
      {"marks and joiners go", "a\u200Eb\u200Dc\u2066d\u2069", "abcd"},
      {"so does the Arabic letter mark", "ab\u061Cc", "abc"},
      {"an emoji stays", "Bo \U0001F3AE", "Bo \U0001F3AE"},
      {"invalid UTF-8 turns into U+FFFD",
       "a\xFF"
       "b",
       "a\uFFFDb"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(display_form(c.logical), c.visual) << c.what;
}

TEST(Shorten, CutsLongTextsAtACharacterBoundary) {
  EXPECT_EQ(shorten("Bob", 8), "Bob");
  EXPECT_EQ(shorten("12345678", 8), "12345678");
  EXPECT_EQ(shorten("123456789", 8), "12345678\u2026");
  // A two-byte letter straddling the limit is left out whole.
  EXPECT_EQ(shorten("1234567\u00e9tail", 8), "1234567\u2026");
  // So is a four-byte one.
  EXPECT_EQ(shorten("12345\U0001F3AE", 8), "12345\u2026");
}

}  // namespace
}  // namespace tarvox::text
