// The settings panel drawn headless: its layout, the messages its controls
// send, and the colours that show state (validity borders, selected swatches).
#include "views/settings/panel.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "platform/ui/imgui_context.hpp"
#include "platform/ui/pointer.hpp"
#include "support/headless.hpp"
#include "views/app.hpp"
#include "views/settings/handlers.hpp"

namespace tarvox {
namespace msg {
// Readable failures: the message case, the settings case and its text.
void PrintTo(const Message& m, std::ostream* out) {
  *out << "Message#" << m.index();
  if (const auto* s = std::get_if<Settings>(&m)) {
    *out << "/Settings#" << s->message.index();
    std::visit(
        [&](const auto& v) {
          if constexpr (requires { v.text; }) *out << " \"" << v.text << "\"";
          if constexpr (requires { v.name; }) *out << " " << v.name << "=" << int(v.color);
        },
        s->message);
  }
}
}  // namespace msg
namespace {

namespace sm = settings_msg;

TabInstance tab(std::uint32_t id, std::optional<std::string> name) {
  return {id, "Tarvox - " + name.value_or("?"), false, std::move(name)};
}

ImU32 rgb8(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
ImU32 u32(const Rgba& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }
ImVec2 centre(const Rect& r) { return ImVec2(r.x + r.width / 2, r.y + r.height / 2); }

// Whether the last frame drew a vertex of `color` inside `r` (grown by `margin`).
bool drawn_in(const Rect& r, ImU32 color, float margin = 0.5f) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == color && v.pos.x >= r.x - margin && v.pos.x <= r.right() + margin && v.pos.y >= r.y - margin &&
          v.pos.y <= r.bottom() + margin)
        return true;
  return false;
}

// The panel alone at the window's top-left corner.
class Panel : public ::testing::Test {
 protected:
  Panel() {
    state.tabs = {tab(1, "Alice"), tab(2, std::nullopt), tab(3, "Bob"), tab(4, "Alice")};
    state.character_colors = {{"Alice", 4}, {"Bob", 11}};
    state.settings.open = true;
    state.settings.draft = {"Alice, Bob", "10", "20", "ALT+SHIFT+1", "ALT+SHIFT+2", "ALT+SHIFT+C"};
  }

  // A frame, after which the edits it sent reach the draft as update would bring them.
  void draw() {
    frame.frame([&] { settings_panel(state, dispatch); });
    for (const Message& m : dispatch.messages()) {
      if (const auto* s = std::get_if<msg::Settings>(&m)) {
        const bool edit = std::visit(
            [](const auto& v) {
              return requires { v.text; };
            },
            s->message);
        if (edit) update_settings(state, s->message);
      }
    }
  }
  std::vector<Message> click(ImVec2 at) {
    frame.move_mouse(at);
    draw();
    frame.set_button(true);
    draw();
    frame.set_button(false);
    draw();
    return dispatch.take();
  }
  // Presses a key for one frame and lets it go in the next.
  std::vector<Message> key(int imgui_key) {
    ImGui::GetIO().KeysDown[imgui_key] = true;
    draw();
    ImGui::GetIO().KeysDown[imgui_key] = false;
    draw();
    return dispatch.take();
  }
  std::vector<Message> type(char c) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    draw();
    return dispatch.take();
  }
  PanelLayout layout() {
    draw();  // fonts ready
    return panel_layout(state);
  }

  ui::HeadlessFrame frame{{400, 700}};
  ui::Dispatch<Message> dispatch;
  TarvoxTabs state;
};

Message settings(SettingsMessage m) { return msg::Settings{std::move(m)}; }

TEST_F(Panel, LayoutFollowsTheTabs) {
  PanelLayout l = layout();
  EXPECT_EQ(l.panel.width, 270);
  // Distinct names in tab order; the unnamed tab gives nothing.
  ASSERT_EQ(l.characters.size(), 2u);
  EXPECT_EQ(l.characters[0].name, "Alice");
  EXPECT_EQ(l.characters[0].color, 4);
  EXPECT_EQ(l.characters[1].name, "Bob");
  EXPECT_EQ(l.characters[1].color, 11);
  EXPECT_FALSE(l.no_characters);
  for (const auto& row : l.characters) {
    EXPECT_EQ(row.buttons.back().right(), l.panel.width - PANEL_PADDING);  // swatches at the right edge
    for (const Rect& b : row.buttons) EXPECT_EQ(b, (Rect{b.x, b.y, 14, 14}));
    EXPECT_LT(row.label.right(), row.buttons.front().x);
  }
  // The panel fits in the room the window gives it below the bar.
  EXPECT_LE(l.panel.height, 26.0f * 3 + 310);

  // The error line keeps its height: setting an error moves nothing.
  state.settings.error_text = "Error al guardar: IO error: Permission denied (os error 13)";
  const PanelLayout with_error = panel_layout(state);
  EXPECT_EQ(with_error.panel.height, l.panel.height);
  EXPECT_EQ(with_error.save, l.save);

  state.tabs.resize(8, tab(9, std::nullopt));
  state.tabs[0] = tab(1, "Alice");
  EXPECT_EQ(panel_layout(state).panel.width, 304.5f);

  state.tabs = {tab(1, std::nullopt)};
  l = panel_layout(state);
  EXPECT_TRUE(l.characters.empty());
  ASSERT_TRUE(l.no_characters);
  draw();
  EXPECT_TRUE(drawn_in(*l.no_characters, rgb8(100, 100, 100)));
}

TEST_F(Panel, ButtonsAndTheDragHandleSendTheirMessages) {
  const PanelLayout l = layout();
  EXPECT_EQ(click(centre(l.save)), std::vector{settings(sm::Save{})});
  EXPECT_EQ(click(centre(l.cancel)), std::vector{settings(sm::ClosePanel{})});
  const std::pair<std::size_t, std::uint8_t> swatches[] = {{0, 0}, {0, 4}, {1, 10}, {1, 0}};
  for (const auto& [row, n] : swatches)
    EXPECT_EQ(click(centre(l.characters[row].buttons[n])),
              std::vector{settings(sm::SetCharacterColor{l.characters[row].name, n})});
  // A press and a release over the handle.
  EXPECT_EQ(click(centre(l.drag_handle)), (std::vector<Message>{msg::DragStarted{}, msg::DragReleased{}}));
  // Labels and the panel's ground send nothing.
  EXPECT_TRUE(click(centre(l.colors_title)).empty());
  EXPECT_TRUE(click(ImVec2(l.panel.width - 3, l.panel.height - 3)).empty());
}

// A drag of the handle as the shell hands it on: the window manager has the
// pointer from the press to the release, and the widgets see the button held.
TEST_F(Panel, TheHandleSendsItsReleaseOnlyWhenTheWindowManagerLetsGo) {
  const PanelLayout l = layout();
  ui::PointerState pointer;
  std::vector<Message> sent;
  auto frames = [&] {
    do {
      const ui::PointerFrame f = pointer.next_frame();
      frame.move_mouse(f.position.value_or(ImVec2(-FLT_MAX, -FLT_MAX)));
      frame.set_button(f.down[0]);
      draw();
    } while (pointer.pending());
    for (Message& m : dispatch.take()) sent.push_back(std::move(m));
  };
  pointer.press(0, centre(l.drag_handle));
  frames();
  EXPECT_EQ(sent, std::vector<Message>{msg::DragStarted{}});

  ASSERT_TRUE(pointer.begin_move(true, ui::ScreenPoint{100, 100}));
  pointer.release(0, centre(l.drag_handle));  // the one the shell tells the toolkit
  for (int i = 0; i < 5; ++i) frames();       // window moves while the button is down
  EXPECT_EQ(sent, std::vector<Message>{msg::DragStarted{}});

  ASSERT_TRUE(pointer.end_move_if_released(false, centre(l.drag_handle)));
  frames();
  EXPECT_EQ(sent, (std::vector<Message>{msg::DragStarted{}, msg::DragReleased{}}));
}

TEST_F(Panel, InputsSendEditsAndSubmitsAndKeepTheFocus) {
  const PanelLayout l = layout();
  struct Case {
    Rect input;
    Message edit;  // after typing "7"
    Message submit;
  };
  const Case cases[] = {
      {l.tabs_order, settings(sm::EditTabsOrder{"Alice, Bob7"}), settings(sm::SubmitTabsOrder{})},
      {l.x, settings(sm::EditX{"107"}), settings(sm::SubmitPosition{})},
      {l.y, settings(sm::EditY{"207"}), settings(sm::SubmitPosition{})},
      {l.hotkeys[0], settings(sm::EditNextHotkey{"ALT+SHIFT+17"}), settings(sm::SubmitNextHotkey{})},
      {l.hotkeys[1], settings(sm::EditBackHotkey{"ALT+SHIFT+27"}), settings(sm::SubmitBackHotkey{})},
      {l.hotkeys[2], settings(sm::EditExitHotkey{"ALT+SHIFT+C7"}), settings(sm::SubmitExitHotkey{})},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(click(ImVec2(c.input.right() - 2, c.input.y + c.input.height / 2)).empty());
    ImGui::GetIO().KeysDown[ImGuiKey_End] = true;  // the caret to the end of the text
    draw();
    ImGui::GetIO().KeysDown[ImGuiKey_End] = false;
    EXPECT_EQ(type('7'), std::vector{c.edit});
    EXPECT_EQ(key(ImGuiKey_Enter), std::vector{c.submit});
    // The input still has the keyboard after Enter.
    draw();
    EXPECT_EQ(type('7').size(), 1u);
    // Focus leaves by a click on the ground.
    click(ImVec2(l.panel.width - 3, l.panel.height - 3));
  }
}

// A filled box of width 1 and the input's text height in the value colour,
// right after the text before the caret.
TEST_F(Panel, AnActiveInputShowsItsCaretWhereTheTextGoes) {
  const PanelLayout l = layout();
  const ImU32 value = u32(hotkey_input_style(true).value);
  auto caret_at = [&](float x, float top) {
    const ImDrawData* data = ImGui::GetDrawData();
    bool left = false, right = false;
    for (int n = 0; n < data->CmdListsCount; ++n)
      for (const ImDrawVert& v : data->CmdLists[n]->VtxBuffer) {
        if (v.col != value) continue;
        left |= v.pos.x == x && v.pos.y == top;
        right |= v.pos.x == x + 1 && v.pos.y == top + 12;
      }
    return left && right;
  };
  const float top = std::floor(l.x.y + 4);
  const auto text_end = [&](const char* text) {
    return std::floor(l.x.x + 4 + ui::font(12)->CalcTextSizeA(12, FLT_MAX, 0, text).x);
  };
  EXPECT_FALSE(caret_at(text_end("10"), top));  // not while the input is idle
  click(ImVec2(l.x.right() - 2, l.x.y + l.x.height / 2));
  ImGui::GetIO().KeysDown[ImGuiKey_End] = true;
  draw();
  ImGui::GetIO().KeysDown[ImGuiKey_End] = false;
  draw();
  EXPECT_TRUE(caret_at(text_end("10"), top));
  key(ImGuiKey_LeftArrow);
  EXPECT_TRUE(caret_at(text_end("1"), top));
}

TEST_F(Panel, HotkeyInputBorderShowsValidity) {
  const PanelLayout l = layout();
  const ImU32 red = rgb8(220, 60, 60);
  const ImU32 grey = rgb8(80, 80, 80);
  const std::pair<std::string, bool> texts[] = {
      {"ALT+SHIFT+Q", true}, {"alt+q", true}, {"", true}, {"ALT+WIN+Q", false}, {"SHIFT", false}, {"ALT+", false},
  };
  for (const auto& [text, valid] : texts) {
    SCOPED_TRACE(text);
    state.settings.draft.back = text;
    draw();
    EXPECT_EQ(drawn_in(l.hotkeys[1], red), !valid);
    EXPECT_EQ(drawn_in(l.hotkeys[1], grey), valid);
    EXPECT_FALSE(drawn_in(l.hotkeys[0], red));  // the others keep their own state
    EXPECT_FALSE(drawn_in(l.hotkeys[2], red));
  }
  EXPECT_EQ(hotkey_input_style(true).border_width, 1);
  EXPECT_EQ(hotkey_input_style(false).border_width, 2);
}

TEST_F(Panel, HoveringAHotkeyInputShowsItsTooltipBelowIt) {
  const PanelLayout l = layout();
  const Rect below{0, l.hotkeys[2].bottom(), 400, 60};
  draw();
  EXPECT_FALSE(drawn_in(below, rgb8(60, 60, 60), 0));
  frame.move_mouse(centre(l.hotkeys[2]));
  draw();
  EXPECT_TRUE(drawn_in(below, rgb8(60, 60, 60), 0));
  EXPECT_TRUE(drawn_in(below, rgb8(240, 240, 240), 0));
}

TEST_F(Panel, ColourRowsShowTheCurrentNumber) {
  state.character_colors = {{"Alice", 4}, {"Bob", 11}};
  state.tabs.push_back(tab(5, "Carol"));  // no entry at all
  const PanelLayout l = layout();
  ASSERT_EQ(l.characters.size(), 3u);
  const auto& [alice, bob, carol] = std::tie(l.characters[0], l.characters[1], l.characters[2]);
  const ImU32 white = rgb8(255, 255, 255);
  draw();

  EXPECT_TRUE(drawn_in(alice.indicator, rgb8(50, 190, 80)));
  EXPECT_TRUE(drawn_in(bob.indicator, rgb8(100, 100, 100)));
  EXPECT_TRUE(drawn_in(carol.indicator, rgb8(100, 100, 100)));
  for (std::size_t n = 0; n < SWATCH_COUNT; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(drawn_in(alice.buttons[n], white, 0), n == 4);
    EXPECT_FALSE(drawn_in(bob.buttons[n], white, 0));  // 11: nothing selected
    EXPECT_EQ(drawn_in(carol.buttons[n], white, 0), n == 0);
  }

  // Hovered, a swatch is lighter by 0.15 a channel, capped at 1.
  const Rgba four = *palette_color(4);
  const Rgba lighter{four.r + 0.15f, four.g + 0.15f, four.b + 0.15f, 1};
  EXPECT_FALSE(drawn_in(alice.buttons[4], u32(lighter), 0));
  frame.move_mouse(centre(alice.buttons[4]));
  draw();
  EXPECT_TRUE(drawn_in(alice.buttons[4], u32(lighter), 0));
  frame.move_mouse(centre(alice.buttons[9]));  // 220,220,220 + 0.15 caps at white
  draw();
  EXPECT_TRUE(drawn_in(Rect{alice.buttons[9].x + 1, alice.buttons[9].y + 1, 12, 12}, white, 0));
}

TEST_F(Panel, ErrorLineShowsTheErrorInRed) {
  state.settings.error_text = "Hotkey inválida";
  const PanelLayout l = layout();
  draw();
  EXPECT_TRUE(drawn_in(l.error_line, rgb8(255, 100, 100)));
}

}  // namespace
}  // namespace tarvox
