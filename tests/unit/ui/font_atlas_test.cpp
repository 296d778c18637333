// The font atlas grows by the characters of the texts drawn: every character
// of a name, whatever its script, has a glyph of its own (from the embedded
// font or an installed one), never the fallback; an idle redraw adds nothing.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/headless.hpp"
#include "platform/ui/imgui_context.hpp"
#include "platform/ui/system_fonts.hpp"

namespace tarvox::ui {
namespace {

constexpr std::size_t kMaxBytes = 256;
// The sizes names are drawn at: the panel's rows and the tooltips.
constexpr float kSizes[] = {10, 11};

std::vector<unsigned> code_points(std::string_view text) {
  std::vector<unsigned> out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned c = 0;
    p += std::max(1, ImTextCharFromUtf8(&c, p, end));
    out.push_back(c);
  }
  return out;
}

struct Name {
  const char* script;
  const char* text;
  bool in_embedded_font;  // else only an installed font may have it
};

void PrintTo(const Name& name, std::ostream* os) { *os << name.script; }

class NamesInEveryScript : public ::testing::TestWithParam<Name> {};

TEST_P(NamesInEveryScript, EveryCharacterHasAGlyphOfItsOwn) {
  const Name& name = GetParam();
  HeadlessFrame frame;
  std::string drawn;
  frame.frame([&] {
    for (float size : kSizes) drawn = std::string(drawn_text(name.text, kMaxBytes, size));
  });
  if (!name.in_embedded_font) {
    std::vector<char32_t> wanted;
    for (unsigned c : code_points(drawn)) wanted.push_back(c);
    for (const auto& face : find_fonts(wanted))
      if (!face) GTEST_SKIP() << "no installed font draws " << name.script << " (CI installs fonts-wqy-microhei)";
  }
  frame.frame([] {});  // the atlas grows between frames

  for (float size : kSizes) {
    const ImFont* font = ui::font(size);
    ASSERT_EQ(font->FontSize, size);
    for (unsigned c : code_points(drawn)) {
      if (c == ' ') continue;
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      EXPECT_NE(glyph, nullptr) << name.script << ": U+" << std::hex << c << " at size " << font->FontSize;
      EXPECT_NE(c, font->FallbackChar) << name.script;
      if (glyph) {
        EXPECT_GT(glyph->X1 - glyph->X0, 0) << name.script << ": U+" << std::hex << c << " is blank";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, NamesInEveryScript,
    ::testing::Values(Name{"Cyrillic", "Имя Ёжикова", true}, Name{"Greek", "Ελένη Παππά", true},
                      Name{"LatinExtendedA", "Łucja Żółć", true}, Name{"Hebrew", "שלום דני", true},
                      Name{"Arabic", "سلام محمد", true}, Name{"CJK", "李小龍", false},
                      Name{"EmojiBeyondBmp", "Bo \U0001F600\U0001F60E", true}),
    [](const auto& info) { return std::string(info.param.script); });

TEST(FontAtlas, CharactersBeyondU_FFFFGetStandInsThatAreNotTheFallback) {
  HeadlessFrame frame;
  std::string drawn, again, own;
  frame.frame([&] {
    drawn = std::string(drawn_text("\U0001F600 \U0001F642", kMaxBytes, 11));
    again = std::string(drawn_text("\U0001F642\U0001F600", kMaxBytes, 11));
    own = std::string(drawn_text("a\uE000b", kMaxBytes, 11));  // private use of the text's own
  });
  const auto d = code_points(drawn), a = code_points(again);
  ASSERT_EQ(d.size(), 3u);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_NE(d[0], d[2]);  // two characters, two stand-ins
  EXPECT_EQ(a[0], d[2]);  // and the same one each time
  EXPECT_EQ(a[1], d[0]);
  EXPECT_EQ(own, "a\uFFFDb");
}

TEST(FontAtlas, RebuildsOnlyWhenANewCharacterAppears) {
  HeadlessFrame frame;
  ImguiContext& context = frame.context();
  const auto draw_names = [] {
    drawn_text("Имя", kMaxBytes, 11);
    drawn_text("Tarvox - Ελένη (Aurora)", kMaxBytes, 11);
  };
  frame.frame(draw_names);
  EXPECT_TRUE(context.glyphs_pending());
  EXPECT_TRUE(context.between_frames());
  // The same texts again, as every idle redraw draws them: nothing to add.
  for (int i = 0; i < 3; ++i) {
    frame.frame(draw_names);
    EXPECT_FALSE(context.glyphs_pending());
    EXPECT_FALSE(context.between_frames());
  }
  EXPECT_EQ(context.texts().size(), 2u);

  // A new character: one rebuild, then quiet again.
  frame.frame([] { drawn_text("Жанна", kMaxBytes, 11); });
  EXPECT_TRUE(context.between_frames());
  frame.frame([] { drawn_text("Жанна", kMaxBytes, 11); });
  EXPECT_FALSE(context.between_frames());
  // The same text at another size needs that size's glyphs.
  frame.frame([] { drawn_text("Жанна", kMaxBytes, 10); });
  EXPECT_TRUE(context.between_frames());

  // Characters no font has are looked for once; they bring U+FFFD, which
  // ImGui then draws for them.
  frame.frame([] { need_glyphs("\u0378\u0379", 11); });
  EXPECT_TRUE(context.glyphs_pending());
  EXPECT_TRUE(context.between_frames());
  EXPECT_EQ(font(11)->FallbackChar, 0xFFFD);
  // Another such character: U+FFFD is there already, nothing to build.
  frame.frame([] { need_glyphs("\u0378\u0379\u0380", 11); });
  EXPECT_FALSE(context.between_frames());
  frame.frame([] { need_glyphs("\u0378\u0379\u0380", 11); });
  EXPECT_FALSE(context.glyphs_pending());
}

TEST(FontAtlas, ForgetsTextsNoFrameDrawsAnyMore) {
  HeadlessFrame frame;
  frame.frame([] {
    for (int i = 0; i < 300; ++i) drawn_text("Title " + std::to_string(i), kMaxBytes, 11);
  });
  frame.frame([] { drawn_text("Title 7", kMaxBytes, 11); });
  frame.frame([] { drawn_text("Title 7", kMaxBytes, 11); });
  EXPECT_EQ(frame.context().texts().size(), 1u);
}

}  // namespace
}  // namespace tarvox::ui
