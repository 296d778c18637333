// The settings panel driven from the keyboard through the whole application
// (view, update, the shell's focus task), headless: where Enter sends the
// focus, and what the next keystrokes then change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/config_scope.hpp"
#include "support/fake_system.hpp"
#include "support/headless.hpp"
#include "views/app.hpp"
#include "views/settings/panel.hpp"
#include "views/sizing.hpp"

namespace tarvox {

namespace {

// The six texts, for readable failures.
std::string texts(const ConfigDraft& d) {
  return d.tabs_order + " | " + d.x + " | " + d.y + " | " + d.next + " | " + d.back + " | " + d.exit;
}

using testing::ConfigScope;
using testing::FakeSystem;
using testing::Stored;

Config saved() {
  Config c;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  c.tabs_order = {"Dora", "Ana"};
  c.x = 300;
  c.y = 240;
  return c;
}

enum Field { TabsOrder, X, Y, Next, Back, Exit };
std::string ConfigDraft::*const kFields[] = {&ConfigDraft::tabs_order, &ConfigDraft::x,    &ConfigDraft::y,
                                             &ConfigDraft::next,       &ConfigDraft::back, &ConfigDraft::exit};

class PanelKeyboard : public ::testing::Test {
 protected:
  // A fresh application on the saved configuration, its panel open.
  void start() {
    set_config(saved());
    app_.reset();
    ui::Program<TarvoxTabs, Message> program;
    program.boot = [this] { return boot(std::make_shared<FakeSystem>(), WindowEventBus::create("t", 16, 30), slot_); };
    program.update = [](TarvoxTabs& state, Message m) { return update(state, std::move(m)); };
    program.view = [](const TarvoxTabs& state, ui::Dispatch<Message>& d) { view(state, d); };
    program.subscription = [](const TarvoxTabs&) { return ui::Subscription<Message>::none(); };
    app_.emplace(std::move(program));
    app_->engine().post(msg::Settings{settings_msg::OpenPanel{}});
    app_->frame();
    app_->frame();
  }

  const ConfigDraft& draft() const { return app_->state().settings.draft; }
  Rect input(Field f) const {
    const PanelLayout l = panel_layout(app_->state());
    const Rect rects[] = {l.tabs_order, l.x, l.y, l.hotkeys[0], l.hotkeys[1], l.hotkeys[2]};
    Rect r = rects[f];
    r.y += BAR_HEIGHT;  // the panel sits below the bar
    return r;
  }
  void click(Field f) {
    const Rect r = input(f);
    app_->click(ImVec2(r.right() - 2, r.y + r.height / 2));
  }
  void key(ImGuiKey k) {
    ImGui::GetIO().KeysDown[k] = true;
    app_->frame();
    ImGui::GetIO().KeysDown[k] = false;
    app_->frame();
  }
  void type(const std::string& text) {
    for (char c : text) {
      ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
      app_->frame();
    }
  }

  ConfigScope home_{saved(), Stored::AlsoInFile};
  WindowBusSlot slot_;
  std::optional<ui::HeadlessApp<TarvoxTabs, Message>> app_;
};

// Each field's text is edited and Enter pressed; what is typed next lands in
// the field that has the focus then (all of its text selected, so replaced).
TEST_F(PanelKeyboard, EnterMovesTheFocusToTheNextFieldAndStaysOnAnInvalidHotkey) {
  struct Case {
    Field field;
    std::string replacement;  // for the last character of the field's text
    std::string edited;
    Field focused_after;  // where "9" goes
  };
  const Case cases[] = {
      {TabsOrder, "x", "Dora, Anx", X},
      {X, "1", "301", Y},
      {Y, "1", "241", Next},
      {Next, "4", "ALT+SHIFT+4", Back},
      {Back, "5", "ALT+SHIFT+5", Exit},
      {Exit, "D", "ALT+SHIFT+D", TabsOrder},  // wraps round
      {Next, "1Q", "ALT+SHIFT+1Q", Next},     // invalid: refused, the focus stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edited);
    start();
    const ConfigDraft before = draft();
    click(c.field);
    key(ImGuiKey_End);
    key(ImGuiKey_Backspace);
    type(c.replacement);
    ASSERT_EQ(draft().*kFields[c.field], c.edited);
    key(ImGuiKey_Enter);
    app_->frame();
    type("9");

    ConfigDraft expected = before;
    expected.*kFields[c.field] = c.edited;
    expected.*kFields[c.focused_after] = c.focused_after == c.field ? c.edited + "9" : "9";
    EXPECT_EQ(texts(draft()), texts(expected));
    const bool refused = c.focused_after == c.field;
    EXPECT_EQ(app_->state().settings.error_text,
              refused ? std::optional<std::string>("Hotkey inválida") : std::nullopt);
    EXPECT_TRUE(app_->state().settings.open);
  }
}

}  // namespace
}  // namespace tarvox
