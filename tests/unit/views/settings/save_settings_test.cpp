// The settings save: draft texts to configuration, file and CONFIG, and the
// hotkey reload.
#include <gtest/gtest.h>

#include <optional>

#include "models/config_draft.hpp"
#include "models/hotkey_command.hpp"
#include "support/config_scope.hpp"
#include "support/file_size_limit.hpp"
#include "support/log_capture.hpp"
#include "views/settings/handlers.hpp"

namespace tarvox {
namespace {

namespace fs = std::filesystem;
using testing::ConfigScope;
using testing::read_file;
using testing::Stored;

// All three hotkeys use ALT+SHIFT, and `y` and one colour are set, so any change a save makes
// stands out against this baseline.
Config baseline() {
  Config c;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  c.tabs_order = {"Old"};
  c.accounts = 5;
  c.x = 10;
  c.y = 20;
  c.character_colors = {{"Alice", 4}};
  return c;
}

// Keeps only each captured event's message text, in order, so a test can compare the whole log
// sequence.
std::vector<std::string> messages(const logging::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& e : capture.events()) out.push_back(e.message);
  return out;
}

// A data folder holding `baseline()` as file and CONFIG, and a hotkey system
// whose command channel the test reads.
class SaveSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read after `ConfigScope` has written the baseline; `expect_failed_unchanged` compares the
    // file to these bytes.
    file_before = read_file(home.file());
    state.draft = ConfigDraft::from_config(baseline());
  }

  // Polls without blocking. It returns the hot keys of a queued `Reload`, or nullopt when the
  // channel is empty or holds another command. Each call consumes one command.
  std::optional<std::vector<HotKey>> reload_sent() {
    auto command = channel.second.try_recv();
    if (!command) return std::nullopt;
    auto* reload = std::get_if<HotkeyCommand::Reload>(&command->value);
    if (reload == nullptr) return std::nullopt;
    return reload->hot_keys;
  }

  // The call failed with `text` and left everything as it was.
  void expect_failed_unchanged(const SaveResult& result, const std::string& text) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), text);
    EXPECT_EQ(state.error_text, text);
    EXPECT_EQ(get_config(), baseline());
    EXPECT_EQ(read_file(home.file()), file_before);
    EXPECT_EQ(reload_sent(), std::nullopt);
  }

  ConfigScope home{baseline(), Stored::AlsoInFile};
  std::string file_before;
  SettingsState state;
  // Members are initialized in declaration order, so `channel` must stay above `hotkeys`, which
  // takes `channel.first`.
  std::pair<CommandSender, CommandReceiver> channel = make_command_channel();
  HotkeySystem hotkeys{channel.first, std::make_shared<ActionMap>()};
};

TEST_F(SaveSettings, BuildsTheConfigurationFromTheDraft) {
  // The draft fields run tabs order, x, y, next, back, exit. The tabs text is split on commas and
  // each part trimmed; empty parts are dropped and inner spaces kept. The empty back text leaves
  // no BackWindow entry in the list.
  state.draft = {" Alice , ,\tBob,, Carol Ann ,", " 42 ", "-2147483648", "alt+shift+q", "", "ctrl+f12"};
  state.error_text = "old error";
  ASSERT_TRUE(save_settings(state, &hotkeys));

  Config expected = baseline();
  expected.tabs_order = {"Alice", "Bob", "Carol Ann"};
  expected.x = 42;
  expected.y = INT32_MIN;
  expected.hot_keys = {{"Q", {"ALT", "SHIFT"}, HotkeyAction::NextWindow}, {"F12", {"CTRL"}, HotkeyAction::Exit}};
  EXPECT_EQ(get_config(), expected);
  EXPECT_EQ(parse_config(read_file(home.file())), expected);
  // A successful save clears the earlier error text.
  EXPECT_EQ(state.error_text, std::nullopt);
  EXPECT_EQ(reload_sent(), expected.hot_keys);
}

TEST_F(SaveSettings, PositionTexts) {
  struct Case {
    std::string text;
    // nullopt here means an accepted blank text, which stores no position.
    std::optional<std::int32_t> value;  // when accepted
    bool accepted = true;
  };
  // Accepted: an optional single sign, surrounding whitespace, leading zeros and the full int32
  // range. Blank text, a no-break space included, means no value. Rejected: values out of range, a
  // bare sign, inner spaces, doubled signs, decimals and non-ASCII digits.
  const Case cases[] = {
      {" 42 ", 42},
      {"+15", 15},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"007", 7},
      {"-0", 0},
      {"", std::nullopt},
      {" \u00a0", std::nullopt},
      {"2147483648", {}, false},
      {"-2147483649", {}, false},
      {"99999999999999999999999", {}, false},
      {"+", {}, false},
      {"-", {}, false},
      {"1 2", {}, false},
      {"abc", {}, false},
      {"12a", {}, false},
      {"--1", {}, false},
      {"+-1", {}, false},
      {"1.5", {}, false},
      {"\u0661\u0662", {}, false},  // digits, but not ASCII ones
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // File, memory and draft are reset for every case, so an accepted case cannot carry its `x`
    // into the next one.
    ASSERT_TRUE(Config::save(baseline()));
    set_config(baseline());
    state.draft = ConfigDraft::from_config(baseline());
    state.draft.x = c.text;
    logging::LogCapture capture;
    auto result = save_settings(state, &hotkeys);
    if (c.accepted) {
      ASSERT_TRUE(result);
      EXPECT_EQ(get_config().x, c.value);
    } else {
      expect_failed_unchanged(result, "X inválido");
      // The same error text is logged with the validation prefix.
      EXPECT_TRUE(capture.contains("Config validation failed: X inválido"));
    }
  }

  // Y follows the same rules as X, and an empty Y clears the stored value to nullopt.
  state.draft = ConfigDraft::from_config(baseline());
  state.draft.y = "1 2";
  expect_failed_unchanged(save_settings(state, &hotkeys), "Y inválido");
  state.draft.y = "";
  ASSERT_TRUE(save_settings(state, &hotkeys));
  EXPECT_EQ(get_config().y, std::nullopt);
}

TEST_F(SaveSettings, FirstFailureInOrderIsReported) {
  struct Case {
    ConfigDraft draft;
    std::string error;
  };
  // Each case fixes the error the case before it reports. This shows the checks run X, then Y,
  // then the hotkeys, and that only the first failure is reported even when several fields are
  // bad.
  const Case cases[] = {
      {{"", "x", "y", "ALT+", "", ""}, "X inválido"},
      {{"", "1", "y", "ALT+", "", ""}, "Y inválido"},
      {{"", "1", "2", "ALT+", "ALT + A", "alt+c"}, "Tecla inválida"},
      {{"", "1", "2", "", "", "ALT + A"}, "Tecla inválida"},
  };
  for (const auto& c : cases) {
    state.draft = c.draft;
    logging::LogCapture capture;
    expect_failed_unchanged(save_settings(state, &hotkeys), c.error);
    const auto warnings = capture.find("Config validation failed: " + c.error);
    // A validation failure is logged once, at Warn, under the gui target, unlike a failed write,
    // which is logged at Error.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, logging::Level::Warn);
    EXPECT_EQ(warnings[0].target, "tarvox_tabs::gui");
  }
}

// A second NextWindow entry that the draft has no text for.
TEST_F(SaveSettings, AllHotkeyTextsEmptyKeepTheWholeList) {
  Config current = baseline();
  current.hot_keys.push_back({"9", {"CTRL"}, HotkeyAction::NextWindow});  // a second one for an action
  set_config(current);
  // Texts that are only whitespace count as empty. With all three hotkey texts empty, the stored
  // list is kept as it is and no reload is sent.
  state.draft = {"A", "", "", "  ", "", "\t"};
  ASSERT_TRUE(save_settings(state, &hotkeys));
  EXPECT_EQ(get_config().hot_keys, current.hot_keys);
  EXPECT_EQ(reload_sent(), std::nullopt);
}

TEST_F(SaveSettings, ReloadIsSentOnlyWhenTheHotkeysChange) {
  {
    logging::LogCapture capture;
    // The draft was built from the stored config, so the hotkey list is equal and the log has no
    // "Hotkeys reloaded successfully" line.
    ASSERT_TRUE(save_settings(state, &hotkeys));  // nothing changed
    EXPECT_EQ(messages(capture), (std::vector<std::string>{"Saving settings", "Config updated in-memory",
                                                           "Config saved and applied (hot reload)"}));
    EXPECT_EQ(reload_sent(), std::nullopt);
  }
  // The same hotkeys typed in lower case are the same list.
  state.draft.next = "alt+shift+1";
  ASSERT_TRUE(save_settings(state, &hotkeys));
  EXPECT_EQ(reload_sent(), std::nullopt);

  state.draft.next = "alt+shift+5";
  // Emptying two texts while one stays set drops those two actions from the list.
  state.draft.back = "";
  state.draft.exit = "";
  logging::LogCapture capture;
  ASSERT_TRUE(save_settings(state, &hotkeys));
  const std::vector<HotKey> only_next = {{"5", {"ALT", "SHIFT"}, HotkeyAction::NextWindow}};
  EXPECT_EQ(get_config().hot_keys, only_next);
  EXPECT_EQ(reload_sent(), only_next);
  EXPECT_EQ(messages(capture),
            (std::vector<std::string>{"Saving settings", "Config updated in-memory", "Hotkeys reloaded successfully",
                                      "Config saved and applied (hot reload)"}));
}

TEST_F(SaveSettings, FailedReloadIsLoggedAndTheSaveSucceeds) {
  // The receiver is dropped at once, so every send on this channel fails as a closed channel.
  auto closed = make_command_channel();
  HotkeySystem gone(closed.first, std::make_shared<ActionMap>());
  { auto drop = std::move(closed.second); }
  struct Case {
    HotkeySystem* system;
    std::string err;
  };
  const Case cases[] = {{nullptr, "Hotkey system not initialized"},
                        {&gone, "Failed to send reload command: sending on a closed channel"}};
  int n = 0;
  for (const auto& c : cases) {
    // Gives a new key on each pass (1, then 2) so the hotkeys change and a reload is tried.
    state.draft.next = "alt+" + std::to_string(++n);  // a change every time
    state.error_text = "old";
    logging::LogCapture capture;
    // A failed reload does not fail the save; it is only logged at Error, with the reason in the
    // `err` field.
    ASSERT_TRUE(save_settings(state, c.system));
    EXPECT_EQ(state.error_text, std::nullopt);
    EXPECT_EQ(get_config().hot_keys.front().key, std::to_string(n));
    const auto errors = capture.find("Failed to reload hotkey");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, logging::Level::Error);
    EXPECT_EQ(errors[0].field("err"), c.err);
    EXPECT_TRUE(capture.contains("Config saved and applied (hot reload)"));
  }
}

TEST_F(SaveSettings, UnwritableFileLeavesFileAndConfigurationAsTheyWere) {
  state.draft.next = "alt+q";
  state.draft.x = "77";
  {
    // The file cannot be written, as on a full disk.
    logging::LogCapture capture;
    // With writes blocked, the save must fail before touching memory or the file.
    std::optional<testing::FileSizeLimit> full(0);
    auto result = save_settings(state, &hotkeys);
    full.reset();
    ASSERT_FALSE(result);
    const auto errors = capture.find("Failed to save config: IO error: File too large (os error 27)");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, logging::Level::Error);
    // The returned error is "Error al guardar: " followed by the same IO text that was logged.
    expect_failed_unchanged(result, "Error al guardar: IO error: File too large (os error 27)");
    // No in-memory update is logged, so the write is attempted before memory changes.
    EXPECT_FALSE(capture.contains("Config updated in-memory"));
  }
  {
    // No folder can be made: the data home lies under a regular file.
    testing::write_bytes(home.root() / "plain", "x");
    ::setenv("XDG_DATA_HOME", (home.root() / "plain" / "data").c_str(), 1);
    // The data home now lies beneath a regular file, so making the folder fails with "Not a
    // directory". The variable is set back before the checks run.
    auto result = save_settings(state, &hotkeys);
    ::setenv("XDG_DATA_HOME", home.root().c_str(), 1);
    expect_failed_unchanged(result, "Error al guardar: IO error: Not a directory (os error 20)");
  }
}

}  // namespace
}  // namespace tarvox
