// Keys that come faster than frames reach the panel's inputs, every press
// and release in order, as the shell feeds them: one change a frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/headless.hpp"
#include "views/app.hpp"
#include "views/settings/handlers.hpp"
#include "views/settings/panel.hpp"

namespace tarvox {
namespace {

namespace sm = settings_msg;

// Codes outside ImGui's own keys (headless, a key's code is its ImGuiKey).
constexpr int kCtrl = 224;
constexpr int kFive = 34;

class PanelKeys : public ::testing::Test {
 protected:
  PanelKeys() {
    state.tabs = {{1, "Tarvox - Alice", false, "Alice"}};
    state.settings.open = true;
    state.settings.draft = {"Alice, Bob, Carol, Dave", "10", "20", "ALT+SHIFT+1", "ALT+SHIFT+2", "ALT+SHIFT+C"};
  }

  // Draws until every queued key has had its frame, and one more; edits
  // reach the draft as update brings them. The messages sent meanwhile.
  std::vector<Message> drain() {
    std::vector<Message> sent;
    do {
      frame.frame([&] { settings_panel(state, dispatch); });
      for (Message& m : dispatch.take()) {
        if (const auto* s = std::get_if<msg::Settings>(&m))
          if (std::holds_alternative<sm::EditTabsOrder>(s->message) || std::holds_alternative<sm::EditX>(s->message))
            update_settings(state, s->message);
        sent.push_back(std::move(m));
      }
    } while (frame.keyboard().pending());
    return sent;
  }
  // Into an input, at the end of its text, after a click on the ground has
  // taken the focus from the last one.
  void click(const Rect& input) {
    const PanelLayout l = panel_layout(state);
    for (const ImVec2 at : {ImVec2(l.panel.width - 3, l.panel.height - 3), ImVec2(input.right() - 2, input.y + 4)})
      frame.click(at, [&] { settings_panel(state, dispatch); });
    dispatch.take();
  }
  // A press and its release, with nothing in between: one pass reads both.
  void tap(int code, ui::KeyModifiers modifiers = {}) {
    frame.keyboard().key(code, true, modifiers);
    frame.keyboard().key(code, false, modifiers);
  }

  ui::HeadlessFrame frame{{400, 700}};
  ui::Dispatch<Message> dispatch;
  TarvoxTabs state;
};

bool has(const std::vector<Message>& sent, const SettingsMessage& wanted) {
  for (const Message& m : sent)
    if (const auto* s = std::get_if<msg::Settings>(&m); s && s->message == wanted) return true;
  return false;
}

TEST_F(PanelKeys, EveryKeyOfAQuickSequenceReachesTheInput) {
  frame.frame([&] { settings_panel(state, dispatch); });
  const PanelLayout l = panel_layout(state);

  // End then Return: the position is submitted.
  click(l.x);
  tap(ImGuiKey_End);
  tap(ImGuiKey_Enter);
  EXPECT_TRUE(has(drain(), sm::SubmitPosition{}));

  // Ctrl+A, then "55": the text is replaced.
  click(l.x);
  EXPECT_EQ(state.settings.draft.x, "10");
  frame.keyboard().key(kCtrl, true, {.ctrl = true});
  tap(ImGuiKey_A, {.ctrl = true});
  frame.keyboard().key(kCtrl, false, {});
  for (int i = 0; i < 2; ++i) {
    frame.keyboard().key(kFive, true, {});
    frame.keyboard().text("5");
    frame.keyboard().key(kFive, false, {});
  }
  drain();
  EXPECT_EQ(state.settings.draft.x, "55");

  // Home, ten Right presses, then a character: it lands after the tenth.
  click(l.tabs_order);
  tap(ImGuiKey_Home);
  for (int i = 0; i < 10; ++i) tap(ImGuiKey_RightArrow);
  frame.keyboard().text("|");
  drain();
  EXPECT_EQ(state.settings.draft.tabs_order, "Alice, Bob|, Carol, Dave");
}

}  // namespace
}  // namespace tarvox
