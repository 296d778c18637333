// The settings panel's handler: what each message changes and the task it returns.
#include <gtest/gtest.h>

#include "models/config_draft.hpp"
#include "support/config_scope.hpp"
#include "support/log_capture.hpp"
#include "support/task_runner.hpp"
#include "views/settings/handlers.hpp"
#include "views/sizing.hpp"

namespace tarvox {
namespace {

using testing::ConfigScope;
using testing::read_file;
using testing::Stored;
namespace sm = settings_msg;

Config baseline() {
  Config c;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  c.tabs_order = {"Alice", "Bob"};
  c.accounts = 8;
  c.x = 100;
  c.y = 200;
  return c;
}

TabInstance tab(std::uint32_t id, std::optional<std::string> name) {
  return {id, "Tarvox - " + name.value_or("?"), false, std::move(name)};
}

ui::WindowCommand resize(float w, float h) { return ui::command::Resize{ui::WindowId{1}, {w, h}}; }
const ui::WindowCommand kFocusNext = ui::command::FocusNext{};

std::vector<std::uint32_t> ids(const std::vector<TabInstance>& tabs) {
  std::vector<std::uint32_t> out;
  for (const auto& t : tabs) out.push_back(t.id);
  return out;
}

class UpdateSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    set_tabs({tab(1, "Alice"), tab(2, "Bob")});
    state.settings.draft = ConfigDraft::from_config(baseline());
  }

  // Tabs as update leaves them: ordered, sized and fingerprinted.
  void set_tabs(std::vector<TabInstance> tabs) {
    state.tabs = std::move(tabs);
    state.bar_width = bar_width_for(state.tabs.size());
    state.fingerprint = layout_fingerprint(state);
  }

  testing::TaskEffects<Message> handle(SettingsMessage message) {
    return testing::run_task(update_settings(state, std::move(message)));
  }

  ConfigScope home{baseline(), Stored::AlsoInFile};
  TarvoxTabs state;
};

TEST_F(UpdateSettings, OpenAndCloseResizeTheWindow) {
  struct Case {
    int tabs;
    int named;
    ui::Size open;
  };
  const Case cases[] = {
      {0, 0, {270, 457}},     // at least 270 x 420 below the bar
      {7, 4, {270, 457}},     // 26 x 4 + 310 < 420
      {8, 5, {304.5f, 477}},  // 26 x 5 + 310 = 440
      {6, 6, {270, 503}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tabs);
    std::vector<TabInstance> tabs;
    for (int i = 0; i < c.tabs; ++i)
      tabs.push_back(tab(static_cast<std::uint32_t>(i + 1),
                         i < c.named ? std::optional<std::string>("C" + std::to_string(i)) : std::nullopt));
    set_tabs(std::move(tabs));
    state.settings.error_text = "old";
    logging::LogCapture capture;
    auto run = handle(sm::OpenPanel{});
    EXPECT_TRUE(state.settings.open);
    EXPECT_EQ(state.settings.error_text, std::nullopt);
    EXPECT_EQ(run.commands, std::vector{resize(c.open.width, c.open.height)});
    EXPECT_TRUE(capture.contains("Opening settings panel"));

    state.settings.error_text = "old";
    run = handle(sm::ClosePanel{});
    EXPECT_FALSE(state.settings.open);
    EXPECT_EQ(state.settings.error_text, std::nullopt);
    EXPECT_EQ(run.commands, std::vector{resize(state.bar_width, 37)});
    EXPECT_TRUE(capture.contains("Closing settings panel"));
  }
}

TEST_F(UpdateSettings, EditsChangeOnlyTheirTextAndReopeningRebuildsTheDraft) {
  handle(sm::OpenPanel{});
  const std::pair<SettingsMessage, std::string ConfigDraft::*> edits[] = {
      {sm::EditTabsOrder{"Bob, Alice"}, &ConfigDraft::tabs_order},
      {sm::EditX{"abc"}, &ConfigDraft::x},
      {sm::EditY{"5"}, &ConfigDraft::y},
      {sm::EditNextHotkey{"win+q"}, &ConfigDraft::next},
      {sm::EditBackHotkey{""}, &ConfigDraft::back},
      {sm::EditExitHotkey{"alt+"}, &ConfigDraft::exit},
  };
  for (const auto& [message, field] : edits) {
    ConfigDraft expected = state.settings.draft;
    std::visit(
        [&](const auto& m) {
          if constexpr (requires { m.text; }) expected.*field = m.text;
        },
        message);
    auto run = handle(message);
    EXPECT_EQ(state.settings.draft, expected);
    EXPECT_TRUE(run.commands.empty() && run.messages.empty() && run.futures == 0);
  }
  EXPECT_EQ(get_config(), baseline());

  handle(sm::ClosePanel{});
  EXPECT_EQ(state.settings.draft.x, "abc");  // kept while closed
  EXPECT_EQ(get_config(), baseline());
  handle(sm::OpenPanel{});
  EXPECT_EQ(state.settings.draft, ConfigDraft::from_config(baseline()));
}

TEST_F(UpdateSettings, SaveFailingKeepsThePanelOpen) {
  handle(sm::OpenPanel{});
  state.settings.draft.x = "abc";
  auto run = handle(sm::Save{});
  EXPECT_TRUE(state.settings.open);
  EXPECT_EQ(state.settings.error_text, "X inválido");
  EXPECT_TRUE(run.commands.empty());
  EXPECT_EQ(get_config(), baseline());
}

TEST_F(UpdateSettings, SaveSucceedingClosesThePanelAndReordersTheTabs) {
  handle(sm::OpenPanel{});
  // Unchanged order: the fingerprint is current, so only the bar-size resize.
  auto run = handle(sm::Save{});
  EXPECT_FALSE(state.settings.open);
  EXPECT_EQ(run.commands, std::vector{resize(94.5f, 37)});

  handle(sm::OpenPanel{});
  state.settings.error_text = "old";
  state.settings.draft.tabs_order = "Bob, Alice";
  run = handle(sm::Save{});
  EXPECT_FALSE(state.settings.open);
  EXPECT_EQ(state.settings.error_text, std::nullopt);
  EXPECT_EQ(get_config().tabs_order, (std::vector<std::string>{"Bob", "Alice"}));
  EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{2, 1}));
  // The tab list's own resize, then the bar size.
  EXPECT_EQ(run.commands, (std::vector{resize(94.5f, 37), resize(94.5f, 37)}));
}

TEST_F(UpdateSettings, TabOrderAndPositionSubmitsSaveReorderAndMoveTheFocus) {
  const SettingsMessage submits[] = {sm::SubmitTabsOrder{}, sm::SubmitPosition{}};
  for (const auto& submit : submits) {
    SCOPED_TRACE(submit.index());
    set_config(baseline());
    set_tabs({tab(1, "Alice"), tab(2, "Bob")});
    handle(sm::OpenPanel{});
    state.settings.draft.tabs_order = "Bob, Alice";
    state.settings.draft.x = "-5";
    auto run = handle(submit);
    EXPECT_TRUE(state.settings.open);
    EXPECT_EQ(get_config().x, -5);
    EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{2, 1}));
    // apply_windows resizes for the open panel, then the focus moves on.
    EXPECT_EQ(run.commands, (std::vector{resize(270, 457), kFocusNext}));

    state.settings.draft.y = "1 2";
    run = handle(submit);
    EXPECT_TRUE(state.settings.open);
    EXPECT_EQ(state.settings.error_text, "Y inválido");
    EXPECT_EQ(run.commands, std::vector{kFocusNext});
  }
}

TEST_F(UpdateSettings, HotkeySubmits) {
  const SettingsMessage submits[] = {sm::SubmitNextHotkey{}, sm::SubmitBackHotkey{}, sm::SubmitExitHotkey{}};
  for (const auto& submit : submits) {
    SCOPED_TRACE(submit.index());
    ASSERT_TRUE(Config::save(baseline()));
    set_config(baseline());
    set_tabs({tab(1, "Alice"), tab(2, "Bob")});
    handle(sm::OpenPanel{});
    const std::string file = read_file(home.file());

    // Another input's text blocks the submit, even a valid submitted one.
    state.settings.draft.tabs_order = "Bob, Alice";
    state.settings.draft.next = "alt+shift+9";
    state.settings.draft.exit = "ALT+WIN+Q";
    auto run = handle(submit);
    EXPECT_EQ(state.settings.error_text, "Hotkey inválida");
    EXPECT_TRUE(run.commands.empty());
    EXPECT_EQ(get_config(), baseline());
    EXPECT_EQ(read_file(home.file()), file);

    // All three valid: the whole draft is saved, the tabs are not re-applied.
    state.settings.draft.exit = "";
    run = handle(submit);
    EXPECT_EQ(state.settings.error_text, std::nullopt);
    EXPECT_EQ(get_config().tabs_order, (std::vector<std::string>{"Bob", "Alice"}));
    EXPECT_EQ(get_config().hot_keys.front().key, "9");
    EXPECT_EQ(ids(state.tabs), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(run.commands, std::vector{kFocusNext});
    EXPECT_TRUE(state.settings.open);

    // A failing save still moves the focus.
    state.settings.draft.x = "x";
    run = handle(submit);
    EXPECT_EQ(state.settings.error_text, "X inválido");
    EXPECT_EQ(run.commands, std::vector{kFocusNext});
  }
}

// A hotkey text that the hotkey thread could not register would be saved
// and then silently not work: no save takes it.
TEST_F(UpdateSettings, EverySaveRefusesAnInvalidHotkeyText) {
  const SettingsMessage saves[] = {sm::Save{}, sm::SubmitTabsOrder{}, sm::SubmitPosition{}};
  const std::string file = read_file(home.file());
  for (const auto& save : saves) {
    SCOPED_TRACE(save.index());
    handle(sm::OpenPanel{});
    state.settings.draft.tabs_order = "Bob, Alice";
    state.settings.draft.next = "ALT+SHIFT+1Q";
    auto run = handle(save);
    EXPECT_TRUE(state.settings.open);
    EXPECT_EQ(state.settings.error_text, "Hotkey inválida");
    EXPECT_TRUE(run.commands.empty() && run.futures == 0);  // the focus stays too
    EXPECT_EQ(get_config(), baseline());
    EXPECT_EQ(read_file(home.file()), file);
  }
}

// The hotkey thread registers a save's new hotkeys later, on its own thread:
// its answer keeps the panel open with the refused ones named, or closes it.
TEST_F(UpdateSettings, ASaveWithNewHotkeysClosesThePanelOnlyOnceTheyAreAllRegistered) {
  auto [command_tx, command_rx] = make_command_channel();
  HotkeySystem hotkeys(command_tx, std::make_shared<ActionMap>());
  // Saves; the hotkey thread takes the Reload and refuses the entries at
  // `refuse`, or ends without a word (none). Then its answer is handled.
  const auto save_then_answer = [&](std::optional<std::vector<std::size_t>> refuse) {
    ui::Task<Message> task = update_settings(state, sm::Save{}, &hotkeys);
    EXPECT_TRUE(state.settings.open);
    {
      auto command = command_rx.try_recv();
      EXPECT_TRUE(command.has_value());
      if (command && refuse) {
        auto& reload = std::get<HotkeyCommand::Reload>(command->value);
        ReloadOutcome outcome;
        for (std::size_t i : *refuse) outcome.refused.push_back(reload.hot_keys[i]);
        EXPECT_TRUE(reload.reply.try_send(std::move(outcome)));
      }
    }
    auto run = testing::run_task(std::move(task));
    EXPECT_EQ(run.messages.size(), 1u);
    if (run.messages.empty()) return testing::TaskEffects<Message>{};
    return testing::run_task(update_settings(state, std::get<msg::Settings>(run.messages[0]).message));
  };

  handle(sm::OpenPanel{});
  state.settings.draft.back = "alt+shift+3";
  state.settings.draft.exit = "ctrl+f12";
  auto run = save_then_answer(std::vector<std::size_t>{1, 2});  // held by another program
  EXPECT_TRUE(state.settings.open);
  EXPECT_EQ(state.settings.error_text, "Hotkey no registrada: ALT+SHIFT+3, CTRL+F12");
  EXPECT_TRUE(run.commands.empty());
  EXPECT_EQ(get_config().hot_keys[1].key, "3");  // saved all the same: the file is what was asked for

  state.settings.draft.back = "alt+shift+4";
  run = save_then_answer(std::vector<std::size_t>{});
  EXPECT_FALSE(state.settings.open);
  EXPECT_EQ(state.settings.error_text, std::nullopt);
  EXPECT_EQ(run.commands, std::vector{resize(94.5f, 37)});

  // A thread that ends without answering has refused nothing it was told.
  handle(sm::OpenPanel{});
  state.settings.draft.back = "alt+shift+5";
  run = save_then_answer(std::nullopt);
  EXPECT_FALSE(state.settings.open);
  EXPECT_EQ(run.commands, std::vector{resize(94.5f, 37)});
}

TEST_F(UpdateSettings, CharacterColours) {
  // Colour 0 for a name without a colour: no change, the save still runs.
  const auto fingerprint = state.fingerprint;
  auto run = handle(sm::SetCharacterColor{"Alice", 0});
  EXPECT_TRUE(state.character_colors.empty());
  EXPECT_EQ(state.fingerprint, fingerprint);
  EXPECT_EQ(run.futures, 1);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::TaskDone>(run.messages[0]));
  EXPECT_TRUE(run.commands.empty());

  run = handle(sm::SetCharacterColor{"Alice", 4});
  handle(sm::SetCharacterColor{"Bob", 11});
  EXPECT_EQ(state.character_colors, (CharacterColors{{"Alice", 4}, {"Bob", 11}}));
  EXPECT_EQ(state.fingerprint, layout_fingerprint(state));
  EXPECT_NE(state.fingerprint, fingerprint);
  EXPECT_TRUE(run.commands.empty());
  EXPECT_EQ(get_config().character_colors, state.character_colors);

  handle(sm::SetCharacterColor{"Bob", 0});
  EXPECT_EQ(state.character_colors, (CharacterColors{{"Alice", 4}}));
  EXPECT_EQ(get_config().character_colors, state.character_colors);
  // The stored fingerprint covers the new map: the same tabs again need no resize.
  EXPECT_TRUE(testing::run_task(apply_windows(state, clone_tab_list(state.tabs))).commands.empty());
}

}  // namespace
}  // namespace tarvox
