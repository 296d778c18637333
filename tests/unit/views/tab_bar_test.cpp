#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/imgui_context.hpp"
#include "support/headless.hpp"
#include "views/app.hpp"
#include "views/components/class_icons.hpp"
#include "views/components/shown_text.hpp"
#include "views/components/tab_button.hpp"

namespace tarvox {
namespace {

TabInstance tab(std::uint32_t id, std::optional<std::string> name = std::nullopt, bool active = false,
                std::string title = "") {
  if (title.empty()) title = name ? "Tarvox - " + *name + " (Server)" : "Tarvox";
  return {id, std::move(title), active, std::move(name)};
}

ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  bool empty() const { return x0 > x1; }
  void add(ImVec2 p) { x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y); }
};

// What the last frame drew, read back from ImGui's draw data.
struct Drawn {
  // Bounds of the vertices of one colour, optionally only within `area`.
  static Box of_color(ImU32 color, const Box* area = nullptr) {
    Box box;
    const auto font_texture = ImGui::GetIO().Fonts->TexID;
    for_each_vertex([&](const ImDrawVert& v, ImTextureID texture) {
      if (v.col != color || texture != font_texture) return;  // pictures are drawn in white
      if (area && (v.pos.x < area->x0 || v.pos.x > area->x1 || v.pos.y < area->y0 || v.pos.y > area->y1)) return;
      box.add(v.pos);
    });
    return box;
  }
  // Bounds of what was drawn with a texture (a picture's id, headless).
  static std::vector<std::pair<std::uint64_t, Box>> images() {
    std::vector<std::pair<std::uint64_t, Box>> out;
    const ImDrawData* data = ImGui::GetDrawData();
    const auto font_texture = ImGui::GetIO().Fonts->TexID;
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer) {
        if (cmd.TextureId == font_texture || cmd.UserCallback) continue;
        Box box;
        for (unsigned i = 0; i < cmd.ElemCount; ++i)
          box.add(list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset].pos);
        out.emplace_back(reinterpret_cast<std::uintptr_t>(cmd.TextureId), box);
      }
    }
    return out;
  }
  template <class F>
  static void for_each_vertex(F f) {
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      for (const ImDrawCmd& cmd : list->CmdBuffer)
        for (unsigned i = 0; i < cmd.ElemCount; ++i)
          f(list->VtxBuffer[list->IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset], cmd.TextureId);
    }
  }
};

class TabBarView : public ::testing::Test {
 protected:
  explicit TabBarView(ui::Size display = {400, 600}) : frame_(display) {}

  std::vector<Message> click(float x, float y) {
    frame_.click(ImVec2(x, y), [this] { tab_bar(state, dispatch_); });
    return dispatch_.take();
  }
  void hover(float x, float y) {
    frame_.move_mouse(ImVec2(x, y));
    draw();
  }
  void draw() {
    frame_.frame([this] { tab_bar(state, dispatch_); });
    dispatch_.take();
  }
  // The left button goes down, or up, in a frame of its own; what it sent is take()n.
  void press() { button(true); }
  void lift() { button(false); }
  std::vector<Message> take() { return std::exchange(sent_, {}); }

  TarvoxTabs state;

 private:
  void button(bool down) {
    frame_.set_button(down);
    frame_.frame([this] { tab_bar(state, dispatch_); });
    for (Message& m : dispatch_.take()) sent_.push_back(std::move(m));
  }

  ui::HeadlessFrame frame_;
  ui::Dispatch<Message> dispatch_;
  std::vector<Message> sent_;
};

std::string describe(const std::vector<Message>& messages) {
  std::string out;
  for (const auto& m : messages) out += std::to_string(m.index()) + " ";
  return out;
}

TEST_F(TabBarView, TabsGearAndDragAreaTakeTheirRectangles) {
  state.tabs = {tab(11), tab(22), tab(33)};
  // Corners just inside each 35 x 35 tab at x = 35 i.
  for (std::size_t i = 0; i < 3; ++i) {
    const float x = 35.0f * static_cast<float>(i);
    for (const ImVec2 p : {ImVec2(x + 0.5f, 0.5f), ImVec2(x + 34.5f, 34.5f)}) {
      const auto got = click(p.x, p.y);
      ASSERT_EQ(got.size(), 1u) << describe(got) << " at " << p.x << "," << p.y;
      EXPECT_EQ(std::get<msg::TabClicked>(got[0]).id, state.tabs[i].id);  // and never DragStarted
    }
  }
  // The gear: 24.5 x 35 at the right end of the 129.5 bar.
  for (const ImVec2 p : {ImVec2(105.5f, 0.5f), ImVec2(129.0f, 34.5f)}) {
    const auto got = click(p.x, p.y);
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_EQ(std::get<msg::Settings>(got[0]).message, SettingsMessage{settings_msg::OpenPanel{}});
  }
  // The bar's background below the row starts a drag, on the press.
  for (const ImVec2 p : {ImVec2(17, 36), ImVec2(128, 36.5f)}) {
    const auto got = click(p.x, p.y);
    ASSERT_EQ(got.size(), 1u) << describe(got);
    EXPECT_TRUE(std::holds_alternative<msg::DragStarted>(got[0]));
  }
  // Outside the bar nothing happens.
  EXPECT_TRUE(click(130.5f, 10).empty());
  EXPECT_TRUE(click(10, 37.5f).empty());
}

// The switch a player wants at once: the press, held or not, brings the
// window; the release, over the tab or elsewhere, adds nothing.
TEST_F(TabBarView, ATabSwitchesOnThePress) {
  state.tabs = {tab(11), tab(22)};
  for (const ImVec2 release : {ImVec2(52, 17), ImVec2(200, 300)}) {
    hover(52, 17);
    press();
    const auto pressed = take();
    ASSERT_EQ(pressed.size(), 1u) << describe(pressed);
    EXPECT_EQ(std::get<msg::TabClicked>(pressed[0]).id, 22u);
    for (int held = 0; held < 3; ++held) draw();
    hover(release.x, release.y);
    lift();
    EXPECT_TRUE(take().empty());
  }
}

TEST_F(TabBarView, OpenPanelWidensTheBarAndPutsTheGearAtTheRightEnd) {
  state.tabs = {tab(1), tab(2), tab(3)};
  state.settings.open = true;
  // 270 wide: the filling space between the tabs and the gear is drag area.
  auto got = click(200, 10);
  ASSERT_EQ(got.size(), 1u) << describe(got);
  EXPECT_TRUE(std::holds_alternative<msg::DragStarted>(got[0]));
  got = click(246, 10);
  ASSERT_EQ(got.size(), 1u) << describe(got);
  EXPECT_EQ(std::get<msg::Settings>(got[0]).message, SettingsMessage{settings_msg::ClosePanel{}});

  // No tabs: just the gear, at the right end of 270 (24.5 while closed).
  state.tabs.clear();
  got = click(269, 17);
  ASSERT_EQ(got.size(), 1u) << describe(got);
  EXPECT_TRUE(std::holds_alternative<msg::Settings>(got[0]));
  state.settings.open = false;
  got = click(1, 17);
  ASSERT_EQ(got.size(), 1u) << describe(got);
  EXPECT_EQ(std::get<msg::Settings>(got[0]).message, SettingsMessage{settings_msg::OpenPanel{}});
}

TEST_F(TabBarView, StylesPicturesAndDots) {
  state.tabs = {tab(1, "Amy", true, "Tarvox - Amy the Mage (S)"), tab(2, "Bob"), tab(3, std::nullopt, false, "Ninja"),
                tab(4, "Amy")};
  state.character_colors = {{"Amy", 4}, {"Bob", 11}};  // 11: no colour
  hover(300, 300);                                     // away from every tab

  // The active tab: amber border over its whole 35 x 35, ground 70,100,140 inside it.
  const Box border = Drawn::of_color(rgb(255, 193, 7));
  EXPECT_EQ(border.x0, 0);
  EXPECT_EQ(border.y0, 0);
  EXPECT_EQ(border.x1, 35);
  EXPECT_EQ(border.y1, 35);
  const Box ground = Drawn::of_color(rgb(70, 100, 140));
  EXPECT_EQ(ground.x0, 1.5f);
  EXPECT_EQ(ground.x1, 33.5f);
  EXPECT_TRUE(Drawn::of_color(rgb(80, 120, 160)).empty());

  // Each picture at its own 32 x 32 size, centred in its tab, by class.
  const auto images = Drawn::images();
  ASSERT_EQ(images.size(), 4u);
  const char* keys[] = {"MAGE", "DEFAULT", "NINJA", "DEFAULT"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(images[i].first, IMAGES->at(keys[i]).id()) << i;
    EXPECT_EQ(images[i].second.x0, 35.0f * i + 1.5f) << i;
    EXPECT_EQ(images[i].second.x1 - images[i].second.x0, 32.0f) << i;
    EXPECT_EQ(images[i].second.y0, 1.5f) << i;
  }

  // Amy's colour 4 on both of Amy's tabs, 8 x 8 at 1 from the right and
  // bottom edges, ringed in white; Bob's 11 and the unnamed tab get none.
  const ImU32 green = rgb(50, 190, 80);
  for (const float x : {0.0f, 105.0f}) {
    const Box area{x, 0, x + 35, 35};
    const Box ring = Drawn::of_color(rgb(255, 255, 255), &area);
    EXPECT_EQ(ring.x0, x + 26) << x;
    EXPECT_EQ(ring.x1, x + 34) << x;
    EXPECT_EQ(ring.y0, 26) << x;
    EXPECT_EQ(ring.y1, 34) << x;
    EXPECT_FALSE(Drawn::of_color(green, &area).empty()) << x;
  }
  const Box rest{35, 0, 105, 35};
  EXPECT_TRUE(Drawn::of_color(rgb(255, 255, 255), &rest).empty());

  // Hovering the active tab lightens its ground.
  hover(10, 10);
  EXPECT_FALSE(Drawn::of_color(rgb(80, 120, 160)).empty());
}

// The tooltip's box, from its border colour.
Box tooltip_box() { return Drawn::of_color(rgb(100, 100, 100)); }

float text_width(const std::string& text) {
  return ui::font(TOOLTIP_TEXT_SIZE)->CalcTextSizeA(TOOLTIP_TEXT_SIZE, FLT_MAX, 0, text.c_str()).x;
}

TEST_F(TabBarView, TooltipShowsTheNameOrTheTitleBelowTheTabAtOnce) {
  state.tabs = {tab(1, "Bob"), tab(2, std::nullopt, false, "Tarvox - loading")};
  hover(300, 300);
  EXPECT_TRUE(tooltip_box().empty());

  hover(17, 17);  // the first frame with the pointer there shows it
  Box box = tooltip_box();
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(box.y0, 35 + TOOLTIP_GAP + TOOLTIP_OUTER);
  EXPECT_FLOAT_EQ(box.x1 - box.x0, text_width("Bob") + 2 * TOOLTIP_PADDING);
  EXPECT_FLOAT_EQ(box.x0, 0 + TOOLTIP_OUTER);  // centred on the tab it would start left of 0: pushed in

  hover(52, 17);
  box = tooltip_box();
  EXPECT_FLOAT_EQ(box.x1 - box.x0, text_width("Tarvox - loading") + 2 * TOOLTIP_PADDING);
  EXPECT_FLOAT_EQ((box.x0 + box.x1) / 2, 52.5f);  // centred below the second tab
}

class ShortWindow : public TabBarView {
 protected:
  ShortWindow() : TabBarView({130, 37}) {}
};

TEST_F(ShortWindow, TooltipStaysWithinTheWindow) {
  state.tabs = {tab(1), tab(2), tab(3, std::nullopt, false, "Tarvox - a rather long window title")};
  draw();  // ImGui learns which window is under the pointer from the frame before
  // A short text fits wholly, over the bar since there is no room below it.
  hover(17, 10);
  Box box = tooltip_box();
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(box.x0, TOOLTIP_OUTER);
  EXPECT_EQ(box.y1, 37 - TOOLTIP_OUTER);
  // A title wider than the window is cut to one line across it.
  hover(90, 10);
  box = tooltip_box();
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.x0, 0);
  EXPECT_LE(box.x1, 130);
  EXPECT_EQ(box.y1 - box.y0, TOOLTIP_TEXT_SIZE + 2 * TOOLTIP_PADDING);
  EXPECT_EQ(box.y1, 37 - TOOLTIP_OUTER);
}

// One tab: the window is 60 x 37, far narrower than a long name.
class OneTabWindow : public TabBarView {
 protected:
  OneTabWindow() : TabBarView({60, 37}) {}
};

TEST_F(OneTabWindow, ALongNameIsOneLineCutWithAnEllipsis) {
  state.tabs = {tab(1, "Alexandria Stormborn")};
  draw();
  hover(17, 10);
  const Box box = tooltip_box();
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.x0, 0);
  EXPECT_LE(box.x1, 60);
  EXPECT_GE(box.y0, 0);
  EXPECT_LE(box.y1, 37);
  EXPECT_EQ(box.y1 - box.y0, TOOLTIP_TEXT_SIZE + 2 * TOOLTIP_PADDING);  // one line, whole
  // No glyph of the text outside the box.
  const Box text = Drawn::of_color(rgb(240, 240, 240));
  ASSERT_FALSE(text.empty());
  EXPECT_GE(text.x0, box.x0);
  EXPECT_LE(text.x1, box.x1);
  EXPECT_LE(text.y1, box.y1);
}

TEST_F(OneTabWindow, TooltipLineCutsBetweenCharactersAndEndsWithAnEllipsis) {
  draw();  // fonts ready
  const float room = 60 - 2 * (TOOLTIP_OUTER + TOOLTIP_PADDING);
  EXPECT_EQ(tooltip_line("Bob", room), "Bob");
  const std::string name = "Ålexandria Stormborn";
  const std::string line = tooltip_line(name, room);
  ASSERT_TRUE(line.ends_with("…")) << line;
  const std::string kept = line.substr(0, line.size() - std::string("…").size());
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(name.starts_with(kept)) << line;
  EXPECT_LE(text_width(line), room);
  EXPECT_GT(text_width(name.substr(0, kept.size() + 1) + "…"), room);  // the longest that fits
  EXPECT_EQ(tooltip_line(name, 0), "…");
}

TEST(ShownText, ControlCharactersShowAsTheReplacementCharacter) {
  ui::HeadlessFrame frame;
  static constexpr char raw[] = "Tarvox\0- Ana\n(Mage)\t\x7f\xc2\x85";  // NUL, LF, TAB, DEL and C1 NEL
  const std::string title(raw, sizeof raw - 1);
  EXPECT_EQ(shown_text(title, 11), "Tarvox\uFFFD- Ana\uFFFD(Mage)\uFFFD\uFFFD\uFFFD");
}

TEST(TooltipRect, PlacementRules) {
  const Rect tab{35, 0, 35, 35};
  const Rect window{0, 0, 400, 600};
  // Centred below with a gap of 2, inside the 5 of room around the box.
  EXPECT_EQ(tooltip_rect(tab, ImVec2(20, 11), window), (Rect{52.5f - 14, 35 + 2 + 5, 28, 19}));
  // Pushed left from the right edge, up from the bottom.
  const Rect small{0, 0, 60, 30};
  EXPECT_EQ(tooltip_rect(tab, ImVec2(20, 11), small), (Rect{60 - 5 - 28, 30 - 5 - 19, 28, 19}));
}

TEST_F(ShortWindow, AHugeNameDrawsACutTooltip) {
  // 64 KiB of glyphs would overflow ImGui's 16-bit vertex indices and abort.
  state.tabs = {tab(1, std::string(64 * 1024, 'W'))};
  draw();
  hover(17, 10);
  Box box = tooltip_box();
  ASSERT_FALSE(box.empty());
  EXPECT_GE(box.x0, 0);
  EXPECT_LE(box.x1, 130);
}

TEST(ShownText, CutsLongTextsAtACharacterBoundary) {
  ui::HeadlessFrame frame;
  EXPECT_EQ(shown_text("Bob", 11), "Bob");
  EXPECT_EQ(shown_text(std::string(kShownTextBytes, 'a'), 11), std::string(kShownTextBytes, 'a'));
  // A two-byte letter straddling the limit is left out whole.
  const std::string text = std::string(kShownTextBytes - 1, 'a') + "\u00e9tail";
  EXPECT_EQ(shown_text(text, 11), std::string(kShownTextBytes - 1, 'a') + "\u2026");
  // Cut where the text ends in logical order, then put in visual order: a
  // right-to-left name's ellipsis stands at its left.
  std::string hebrew, kept;
  for (std::size_t i = 0; i < kShownTextBytes; ++i) hebrew += "\u05D1";
  for (std::size_t i = 0; i < kShownTextBytes / 2; ++i) kept += "\u05D1";
  EXPECT_EQ(shown_text(hebrew, 11), "\u2026" + kept);
}

}  // namespace
}  // namespace tarvox
