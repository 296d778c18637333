// Configuration writes under faults: the process killed at random moments
// during 500 saves, a folder that cannot be written, a full disk. Whatever
// happens, "config.json" is a whole configuration: the old one or the new one.
// And a file too deep to read, loaded by a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "models/config.hpp"
#include "namespace.hpp"
#include "support/config_sample.hpp"
#include "support/data_home.hpp"
#include "support/wait.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kSaves = 500;

// The highest N of the "saved N" lines, or -1.
long last_saved(const std::string& out) {
  static const std::regex saved(R"(saved (\d+)\n)");
  long last = -1;
  for (std::sregex_iterator it(out.begin(), out.end(), saved), end; it != end; ++it)
    last = std::max(last, std::stol((*it)[1].str()));
  return last;
}

TEST(ConfigFaults, KillNineDuringFiveHundredSavesLeavesTheOldFileOrTheNew) {
  TempDataHome home;
  const auto dir = home.root() / "driver";
  std::filesystem::create_directories(dir);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> saves(0, 3);
  std::uniform_int_distribution<int> delay_us(0, 3'000);

  long in_file = -1;  // the save the file holds
  int kills = 0;
  while (in_file + 1 < kSaves) {
    SpawnOptions options;
    options.argv = {TT_CONFIG_SAVER, std::to_string(in_file + 1), std::to_string(kSaves - (in_file + 1))};
    options.env = {{"XDG_DATA_HOME", home.root().string()}};
    options.stdout_path = dir / "out";
    options.stderr_path = dir / "err";
    auto saver = Process::spawn(options);
    ASSERT_TRUE(saver) << saver.error();
    // The fault itself: SIGKILL at a random moment, after a random number of
    // saves so that a slow disk still lets the run move on (no check here).
    if (const long target = saves(random); target > 0)
      wait_until([&] { return last_saved(saver->stdout_text()) >= in_file + target; }, 10s);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    saver->signal(SIGKILL);
    const auto status = saver->wait(10s);
    ASSERT_TRUE(status);
    if (*status == 128 + SIGKILL) ++kills;
    const long reported = last_saved(saver->stdout_text());
    ASSERT_EQ(saver->stdout_text().find("failed"), std::string::npos) << saver->stdout_text();

    const std::string bytes = read_file(home.file());
    if (bytes.empty() && in_file < 0 && reported < 0) continue;  // killed before the first save
    auto read = parse_config(bytes);
    ASSERT_TRUE(read) << "after " << kills << " kills: " << read.error().text << "\n" << bytes.substr(0, 200);
    const long n = read->accounts;
    // The last reported save, or the one after it (renamed, not yet reported).
    EXPECT_TRUE(n == reported || n == reported + 1 || (reported < 0 && n == in_file + 1) || n == in_file)
        << "file holds " << n << ", last reported " << reported << ", before " << in_file;
    EXPECT_EQ(bytes, write_config(sample_config(static_cast<std::uint32_t>(n), 200))) << "save " << n;
    ASSERT_GE(n, in_file);
    in_file = n;
  }
  RecordProperty("kills", kills);
  EXPECT_GT(kills, 10);
}

// Each case starts from a file holding save 7 and tries save 8 in a fault.
struct WriteFault {
  const char* name;
  const char* fault;  // shell lines run after the old file is there
  const char* error;  // what the failed save says
};

class ConfigWriteFaults : public ::testing::TestWithParam<WriteFault> {};

TEST_P(ConfigWriteFaults, TheSaveFailsAndTheOldFileStays) {
  if (!mount_namespace_available())
    GTEST_SKIP() << "no private mount namespace here (unshare -rm): the fault cannot be made";
  TempDataHome home;
  const auto data = home.root() / "mounted";
  const auto folder = data / "tarvox_tabs";
  std::filesystem::create_directories(data);
  const std::string script = std::string(R"(
    D="$1"; OUT="$2"; SAVER="$3"
    mount -t tmpfs -o size=1m tmpfs "$D"
    XDG_DATA_HOME="$D" "$SAVER" 7 1 10
  )") + GetParam().fault + R"(
    XDG_DATA_HOME="$D" "$SAVER" 8 1 5000 > "$OUT/second" || true
    cp "$D/tarvox_tabs/config.json" "$OUT/config.json"
  )";
  const auto out = home.root();
  // sh -ec SCRIPT NAME ARGS...: the arguments follow the script.
  SpawnOptions options;
  options.argv = {"unshare", "-rm", "sh", "-ec", script, "sh", data.string(), out.string(), TT_CONFIG_SAVER};
  options.stdout_path = out / "script.out";
  options.stderr_path = out / "script.err";
  auto process = Process::spawn(options);
  ASSERT_TRUE(process) << process.error();
  ASSERT_EQ(process->wait(60s), 0) << process->stderr_text();

  const std::string second = read_file(out / "second");
  EXPECT_TRUE(second.starts_with("failed 8 IO error: ")) << second;
  EXPECT_NE(second.find(GetParam().error), std::string::npos) << second;
  EXPECT_EQ(read_file(out / "config.json"), write_config(sample_config(7, 10)));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigWriteFaults,
    ::testing::Values(
        WriteFault{"ReadOnlyFolder",
                   R"(mount --bind "$D/tarvox_tabs" "$D/tarvox_tabs"; mount -o remount,ro,bind "$D/tarvox_tabs")",
                   "Read-only file system"},
        WriteFault{"FullDisk", R"(head -c 2m /dev/zero > "$D/filler" 2>/dev/null || true)", "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file nested 25 million levels deep, under a key that is ignored, closed
// or never closed: a damaged file like any other, read in bounded time and
// memory (without the depth limit it took seconds and gigabytes).
TEST(ConfigFaults, AFileNestedMillionsDeepIsBackedUpAndReplacedByTheDefaults) {
  constexpr std::size_t kDepth = 25'000'000;
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "never closed");
    TempDataHome home;
    std::string text = R"({"hot_keys":[],"tabs_order":[],"accounts":0,"extra":)" + std::string(kDepth, '[');
    if (closed) text += std::string(kDepth, ']') + "}";
    write_bytes(home.file(), text);

    SpawnOptions options;
    options.argv = {TT_CONFIG_SAVER, "load"};
    options.env = {{"XDG_DATA_HOME", home.root().string()}};
    options.stdout_path = home.root() / "out";
    auto loader = Process::spawn(options);
    ASSERT_TRUE(loader) << loader.error();
    ASSERT_EQ(loader->wait(60s), 0) << loader->stdout_text();

    static const std::regex figures(R"(loaded (\d+) ms, max_rss_kib (\d+)\n)");
    std::smatch m;
    const std::string out = loader->stdout_text();
    ASSERT_TRUE(std::regex_match(out, m, figures)) << out;
    const long ms = std::stol(m[1].str());
    const long rss_kib = std::stol(m[2].str());
    RecordProperty(closed ? "closed_load_ms" : "open_load_ms", static_cast<int>(ms));
    RecordProperty(closed ? "closed_max_rss_kib" : "open_max_rss_kib", static_cast<int>(rss_kib));
    // The text is 25 or 50 MB and read twice (the load and the backup); a
    // reader that built every level needs gigabytes. The sanitizers' shadow
    // memory takes as much again.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr long kBoundKib = 2 * 1024 * 1024;
#else
    constexpr long kBoundKib = 1024 * 1024;
#endif
    EXPECT_LT(rss_kib, kBoundKib) << "peak resident memory of the load";

    std::vector<std::filesystem::path> backups;
    for (const auto& e : std::filesystem::directory_iterator(home.folder()))
      if (e.path().filename().string().starts_with("config.json.bak.")) backups.push_back(e.path());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(read_file(backups[0]) == text) << "the backup differs from the damaged file";
    EXPECT_EQ(read_file(home.file()), write_config(default_config()));
  }
}

// Without any mount: the data folder's place is taken by a regular file, so
// the program's folder cannot be made; nothing is written anywhere.
TEST(ConfigFaults, AFileWhereTheFolderShouldBeFailsTheSave) {
  TempDataHome home;
  write_bytes(home.folder(), "not a folder");
  auto saved = Config::save(sample_config(1, 1));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().display().starts_with("IO error: ")) << saved.error().display();
  EXPECT_EQ(read_file(home.folder()), "not a folder");
}

}  // namespace
}  // namespace tarvox::testing
