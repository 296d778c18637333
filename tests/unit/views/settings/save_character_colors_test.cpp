// The colour save, and colour and settings saves running at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <random>
#include <thread>

#include "models/config_draft.hpp"
#include "support/config_scope.hpp"
#include "support/file_size_limit.hpp"
#include "support/log_capture.hpp"
#include "support/task_runner.hpp"
#include "views/settings/handlers.hpp"

namespace tarvox {
namespace {

namespace fs = std::filesystem;
using testing::ConfigScope;
using testing::read_file;
using testing::Stored;

// Every field is set, with one hotkey and two colours, so the tests can show that a colour save
// changes `character_colors` and nothing else.
Config baseline() {
  Config c;
  c.hot_keys = {{"1", {"ALT"}, HotkeyAction::NextWindow}};
  c.tabs_order = {"Old"};
  c.accounts = 3;
  c.x = 1;
  c.character_colors = {{"Alice", 4}, {"Bob", 2}};
  return c;
}

class ColorSave : public ::testing::Test {
 protected:
  // `Stored::AlsoInFile` puts the baseline both in memory and in the data file, and the fixture is
  // rebuilt for each test, so every test starts from `baseline()`.
  ConfigScope home{baseline(), Stored::AlsoInFile};
};

TEST_F(ColorSave, ReplacesTheWholeMapAndYieldsTaskDone) {
  const CharacterColors colors = {{"Bob", 7}, {"Zoë", 10}};
  // The save runs as one async computation; the task that computation returns emits the single
  // `TaskDone`.
  auto run = testing::run_task(save_character_colors(colors));
  EXPECT_EQ(run.futures, 1);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::TaskDone>(run.messages[0]));

  Config expected = baseline();
  expected.character_colors = colors;  // Alice is gone: the map is replaced, not merged
  EXPECT_EQ(get_config(), expected);
  EXPECT_EQ(parse_config(read_file(home.file())), expected);
}

TEST_F(ColorSave, FailedWriteIsLoggedKeepsConfigurationAndStillYieldsTaskDone) {
  const std::string before = read_file(home.file());
  logging::LogCapture capture;
  // A size limit of zero makes any write fail. It sits in an optional so that `reset()` can lift
  // it as soon as the save has run, before the checks.
  std::optional<testing::FileSizeLimit> full(0);  // the write fails, as on a full disk
  auto run = testing::run_task(save_character_colors({{"Carol", 1}}));
  full.reset();
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::TaskDone>(run.messages[0]));
  EXPECT_EQ(get_config(), baseline());
  EXPECT_EQ(read_file(home.file()), before);
  // The logged text carries the OS error text, and exactly one such event is expected.
  const auto errors = capture.find("Failed to save character colors: IO error: File too large (os error 27)");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].level, logging::Level::Error);
  EXPECT_EQ(errors[0].target, "tarvox_tabs::config");
}

TEST_F(ColorSave, AnEarlierChangeRunningLastDoesNotBringBackItsOlderMap) {
  // `first` is built before `second`, so it is the earlier change. Running it after `second` must
  // leave `second`'s newer map in place.
  CharacterColorsSave first({{"Alice", 1}});
  CharacterColorsSave second({{"Alice", 1}, {"Bob", 9}});
  second.run();
  first.run();
  EXPECT_EQ(get_config().character_colors, (CharacterColors{{"Alice", 1}, {"Bob", 9}}));
}

// Colour changes made one after another (each save holding the map so far)
// and settings saves, all running at once: the file is whole whenever it is
// read, and at the end it holds the last colour map and the last settings.
TEST_F(ColorSave, OverlappingSavesKeepTheFileWholeAndLoseNoChange) {
  constexpr int kColorSaves = 40;
  constexpr int kSettingsSaves = 15;

  std::vector<CharacterColorsSave> color_saves;
  CharacterColors colors = baseline().character_colors;
  for (int i = 0; i < kColorSaves; ++i) {
    // Each map adds one entry to the map before it, with colours cycling from 1 to 10 (for i = 12
    // the colour is 3). The last map holds Alice, Bob and all 40 new names.
    colors["Char" + std::to_string(i)] = static_cast<std::uint8_t>(i % 10 + 1);
    color_saves.emplace_back(colors);
  }
  // Run them out of order over several threads.
  std::vector<std::size_t> order(color_saves.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The fixed seed gives the same shuffled order on every run.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));

  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, broken{0};
  // The reader parses the file over and over while the saves run. Any parse failure means a partly
  // written file was seen and is counted in `broken`.
  std::thread reader([&] {
    while (!stop.load()) {
      if (!parse_config(read_file(home.file()))) broken.fetch_add(1);
      reads.fetch_add(1);
    }
  });

  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      // `fetch_add` gives each index to exactly one worker, so every save in `order` runs exactly
      // once.
      for (std::size_t i = next.fetch_add(1); i < order.size(); i = next.fetch_add(1)) color_saves[order[i]].run();
    });
  std::thread settings([&] {
    SettingsState state;
    state.draft = ConfigDraft::from_config(baseline());
    for (int k = 0; k < kSettingsSaves; ++k) {
      state.draft.tabs_order = "T" + std::to_string(k);
      state.draft.x = std::to_string(k);
      // No hotkey system is passed and the hotkey texts stay at the baseline. The last pass, k =
      // 14, leaves `tabs_order` as `T14` and `x` as 14.
      ASSERT_TRUE(save_settings(state, nullptr));
    }
  });
  for (auto& w : workers) w.join();
  settings.join();
  // The reader is stopped only after every writer has joined, so its reads cover the whole
  // overlap.
  stop.store(true);
  reader.join();

  // This confirms the reader really read the file at least once, so a `broken` count of zero means
  // something.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(broken.load(), 0);
  Config expected = baseline();
  expected.character_colors = colors;
  expected.tabs_order = {"T" + std::to_string(kSettingsSaves - 1)};
  expected.x = kSettingsSaves - 1;
  const Config current = get_config();
  // The field-by-field checks come before the whole-config check so that a failure names the field
  // that went wrong.
  EXPECT_EQ(current.character_colors, expected.character_colors);
  EXPECT_EQ(current.tabs_order, expected.tabs_order);
  EXPECT_EQ(current.x, expected.x);
  EXPECT_EQ(current, expected);
  EXPECT_EQ(parse_config(read_file(home.file())), expected);
}

}  // namespace
}  // namespace tarvox
