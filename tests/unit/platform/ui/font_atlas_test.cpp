// The font atlas grows by the characters of the texts drawn: every character
// of a name, whatever its script, has a glyph of its own (from the embedded
// font or an installed one), never the fallback; an idle redraw adds nothing.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/imgui_context.hpp"
#include "platform/ui/system_fonts.hpp"
#include "support/headless.hpp"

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

INSTANTIATE_TEST_SUITE_P(Scripts, NamesInEveryScript,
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

// The shell's renderer, SDL's software one, drawing into memory.
class SoftwareRenderer {
 public:
  SoftwareRenderer(int width, int height)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32), SDL_FreeSurface),
        renderer_(surface_ ? SDL_CreateSoftwareRenderer(surface_.get()) : nullptr, SDL_DestroyRenderer) {
    started_ = renderer_ && ImGui_ImplSDLRenderer_Init(renderer_.get());
  }
  ~SoftwareRenderer() {
    if (started_) ImGui_ImplSDLRenderer_Shutdown();
  }
  SoftwareRenderer(const SoftwareRenderer&) = delete;
  SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

  bool started() const { return started_; }
  // Draws the last frame on black, as the shell does.
  void render() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  }
  // The red channel at (x, y): white text on black, so it is the coverage.
  int coverage(int x, int y) const {
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    return row[x * 4];
  }

 private:
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface_;
  std::unique_ptr<SDL_Renderer, void (*)(SDL_Renderer*)> renderer_;
  bool started_ = false;
};

// Every glyph the renderer draws is the glyph the atlas holds, row for row.
// A texture height that is not a power of two made it sample the row above
// for some glyphs: the colon of "Next:" came out as a bar and a dot.
TEST(FontAtlas, TheSoftwareRendererDrawsEveryGlyphAsTheAtlasHoldsIt) {
  const std::vector<unsigned> chars = code_points("Next:BackExit!|;Tabsorder,Position()Alice Brom MageЖанна Ελένη");
  const std::vector<float> sizes = AppSettings{}.text_sizes;
  constexpr int kWidth = 1200, kLine = 30;
  const int height = kLine * static_cast<int>(sizes.size()) + 10;
  HeadlessFrame frame({kWidth, static_cast<float>(height)});
  frame.frame([&] {
    for (float size : sizes)
      for (unsigned c : chars) {
        char utf8[5] = {};
        ImTextCharToUtf8(utf8, c);
        need_glyphs(utf8, size);
      }
  });
  frame.frame([] {});  // the atlas grows between frames
  ASSERT_FALSE(frame.context().glyphs_pending());

  // Each glyph on its own, apart from the others, at whole pixels.
  struct Placed {
    unsigned c;
    float size;
    const ImFontGlyph* glyph;
    int x, y;
  };
  std::vector<Placed> placed;
  for (std::size_t line = 0; line < sizes.size(); ++line) {
    int x = 4;
    for (unsigned c : chars) {
      const ImFontGlyph* glyph = font(sizes[line])->FindGlyph(static_cast<ImWchar>(c));
      ASSERT_NE(glyph, nullptr);
      placed.push_back({c, sizes[line], glyph, x, 4 + kLine * static_cast<int>(line)});
      x += static_cast<int>(glyph->X1) + 4;
    }
    ASSERT_LT(x, kWidth);
  }

  SoftwareRenderer renderer(kWidth, height);
  ASSERT_TRUE(renderer.started()) << SDL_GetError();
  ImGui_ImplSDLRenderer_NewFrame();  // uploads the atlas
  frame.frame([&] {
    for (const Placed& p : placed) {
      char utf8[5] = {};
      ImTextCharToUtf8(utf8, p.c);
      ImGui::GetForegroundDrawList()->AddText(
          font(p.size), p.size, ImVec2(static_cast<float>(p.x), static_cast<float>(p.y)), IM_COL32_WHITE, utf8);
    }
  });
  renderer.render();

  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_NE(atlas.TexPixelsAlpha8, nullptr);
  for (const Placed& p : placed) {
    const ImFontGlyph& g = *p.glyph;
    const int u = static_cast<int>(g.U0 * atlas.TexWidth + 0.5f), v = static_cast<int>(g.V0 * atlas.TexHeight + 0.5f);
    int wrong = 0;
    for (int y = 0; y < static_cast<int>(g.Y1 - g.Y0); ++y)
      for (int x = 0; x < static_cast<int>(g.X1 - g.X0); ++x) {
        const int drawn = renderer.coverage(p.x + static_cast<int>(g.X0) + x, p.y + static_cast<int>(g.Y0) + y);
        if (std::abs(drawn - atlas.TexPixelsAlpha8[(v + y) * atlas.TexWidth + (u + x)]) > 8) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "U+" << std::hex << p.c << std::dec << " at size " << p.size;
  }
}

}  // namespace
}  // namespace tarvox::ui
