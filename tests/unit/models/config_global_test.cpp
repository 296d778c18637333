// The process-wide configuration: built once from the file, copied out, swapped.
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>

#include "models/config.hpp"
#include "support/config_sample.hpp"
#include "support/data_home.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"

namespace tarvox {
namespace {

namespace fs = std::filesystem;
using testing::default_config;
using testing::read_file;
using testing::TempDataHome;
using testing::write_bytes;

class ProcessConfig : public ::testing::Test {
 protected:
  void SetUp() override { reset_config_for_tests(); }
  void TearDown() override { reset_config_for_tests(); }
};

// The first get_config finds no file in the temporary data home, so it returns the defaults and
// writes them in the written format. After the file is removed, a second call still returns the
// defaults and the file stays gone, so only the first use touches the disk. Each call returns a
// copy by value.
TEST_F(ProcessConfig, FirstUseLoadsTheFileLaterUsesOnlyCopy) {
  TempDataHome home;
  EXPECT_EQ(get_config(), default_config());
  EXPECT_EQ(read_file(home.file()), write_config(default_config()));

  fs::remove(home.file());
  Config copy = get_config();
  EXPECT_EQ(copy, default_config());
  EXPECT_FALSE(fs::exists(home.file()));  // the second read does not touch the disk

  copy.tabs_order.push_back("Alice");
  copy.hot_keys.clear();
  copy.character_colors["Alice"] = 3;
  EXPECT_EQ(get_config(), default_config());  // changing a copy changes nothing
}

// The file holds accounts 2 and x 5, so seen is the file's record, not the defaults. set_config
// returns the record that was current just before the swap, so each swap hands back what the
// previous get_config saw.
TEST_F(ProcessConfig, SetConfigGivesBackWhatReadersSaw) {
  TempDataHome home;
  write_bytes(home.file(), R"({"hot_keys":[],"tabs_order":["Bob"],"accounts":2,"x":5})");
  const Config seen = get_config();
  EXPECT_EQ(seen.tabs_order, std::vector<std::string>{"Bob"});

  // next differs from seen in x and the colours. Swapping back to seen must therefore return next,
  // not the loaded record.
  Config next = seen;
  next.x = -7;
  next.character_colors = {{"Bob", 9}};
  EXPECT_EQ(set_config(next), seen);
  EXPECT_EQ(get_config(), next);
  EXPECT_EQ(set_config(seen), next);
}

// When set_config is the first use, it loads the file before swapping. The previous value it
// returns is the file's record (accounts 3), not the defaults, and the given record then replaces
// it.
TEST_F(ProcessConfig, SetConfigAsFirstUseGivesBackTheLoadedValue) {
  TempDataHome home;
  write_bytes(home.file(), R"({"hot_keys":[],"tabs_order":[],"accounts":3})");
  Config mine = default_config();
  Config previous = set_config(mine);
  EXPECT_EQ(previous.accounts, 3u);
  EXPECT_EQ(get_config(), mine);
}

TEST_F(ProcessConfig, FailedLoadRunsOnTheDefaultsWithoutWriting) {
  TempDataHome home;
  // Making plain a regular file puts the data path under a file, so the directory cannot be made
  // and the load fails. The configuration then runs on the defaults with no log event.
  write_bytes(home.root() / "plain", "x");
  ::setenv("XDG_DATA_HOME", (home.root() / "plain" / "data").c_str(), 1);
  logging::LogCapture logs;
  EXPECT_EQ(get_config(), default_config());
  EXPECT_TRUE(logs.events().empty());  // the load's error is not reported
  // The root holds only the one entry, plain, so the failed load wrote neither a configuration
  // file nor a backup.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.root()), fs::directory_iterator()), 1);
}

// The update takes the file lock before it reads: as the first use it must
// load the file under that lock, not wait for it.
TEST_F(ProcessConfig, AnUpdateAsFirstUseBuildsOnTheLoadedFile) {
  TempDataHome home;
  write_bytes(home.file(), R"({"hot_keys":[],"tabs_order":["Bob"],"accounts":3})");
  std::optional<std::pair<Config, Config>> seen;
  // The edit callback changes the loaded record and returns true to accept it. The second callback
  // receives the record before and after the change.
  auto updated = update_config(
      [](Config& c) {
        c.tabs_order.push_back("Zed");
        return true;
      },
      [&](const Config& previous, const Config& current) { seen.emplace(previous, current); });
  // The outer result says the update ran; its inner bool is the edit callback's answer.
  ASSERT_TRUE(updated);
  EXPECT_TRUE(*updated);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->first.tabs_order, std::vector<std::string>{"Bob"});
  EXPECT_EQ(seen->second.tabs_order, (std::vector<std::string>{"Bob", "Zed"}));
  EXPECT_EQ(seen->second.accounts, 3u);
  EXPECT_EQ(get_config(), seen->second);
  // The accepted record was also saved: parsing the file gives back the current record.
  EXPECT_EQ(parse_config(testing::read_file(home.file())), seen->second);

  // The file's bytes are kept so the declined update can be shown to leave them unchanged.
  const std::string before = testing::read_file(home.file());
  bool applied = false;
  updated = update_config(
      [](Config& c) {
        c.accounts = 9;
        return false;
      },
      [&](auto&, auto&) { applied = true; });
  ASSERT_TRUE(updated);
  EXPECT_FALSE(*updated);  // declined: nothing saved, set or applied
  EXPECT_FALSE(applied);
  EXPECT_EQ(get_config(), seen->second);
  EXPECT_EQ(testing::read_file(home.file()), before);
}

// initial_config chooses between a load result and the default text. A loaded record wins even
// when the text is not JSON. A failed load falls back to parsing the text. If that parse fails as
// well, it returns an empty Config and logs one error naming the parse fault.
TEST(InitialConfig, FallsBackToTheDefaultsThenToTheEmptyRecord) {
  Config loaded = default_config();
  loaded.accounts = 1;
  const auto failed = std::unexpected(AppError::config("Could not determine local data directory"));

  logging::LogCapture logs;
  EXPECT_EQ(initial_config(loaded, "not json"), loaded);
  EXPECT_EQ(initial_config(failed, DEFAULT_CONFIG), default_config());
  EXPECT_TRUE(logs.events().empty());

  // The 15-character default text lacks tabs_order, so the fault is placed at column 15, its
  // closing brace, where the reader found the record ended.
  EXPECT_EQ(initial_config(failed, R"({"hot_keys":[]})"), Config{});
  const auto events = logs.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, logging::Level::Error);
  EXPECT_EQ(events[0].target, "tarvox_tabs");
  EXPECT_EQ(events[0].message, "Failed to parse default config: missing field `tabs_order` at line 1 column 15");
}

// Eight threads released together all make the first call at once. The log must hold exactly one
// warning for the damaged file, which shows the file was loaded once, and every thread must still
// receive the defaults.
TEST_F(ProcessConfig, ConcurrentFirstUsesLoadOnce) {
  TempDataHome home;
  // A damaged file shows every load: each one logs a warning and makes a backup.
  write_bytes(home.file(), R"({"hot_keys":[],"tabs_order":[],"accounts":0,"x":1,"x":2})");
  logging::LogCapture logs;

  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<Config> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // Each thread waits here until all eight have arrived, so their first calls overlap.
      start.arrive_and_wait();
      seen[static_cast<std::size_t>(i)] = get_config();
    });
  for (auto& t : threads) t.join();

  // The repeated key x ends at column 53 of the file, the same place the JSON tests report for
  // this text.
  EXPECT_EQ(logs.find("Config file corrupted, using defaults: duplicate field `x` at line 1 column 53").size(), 1u);
  for (const auto& c : seen) EXPECT_EQ(c, default_config());
}

}  // namespace
}  // namespace tarvox
