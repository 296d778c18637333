// The configuration folder and file: where it lives, loading with repair, saving.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "models/config.hpp"
#include "support/config_sample.hpp"
#include "support/data_home.hpp"
#include "support/file_size_limit.hpp"
#include "support/log_capture.hpp"

namespace tarvox {
namespace {

namespace fs = std::filesystem;
using testing::config_backups;
using testing::default_config;
using testing::FileSizeLimit;
using testing::read_file;
using testing::TempDataHome;
using testing::write_bytes;

const std::string kDuplicateX = R"({"hot_keys":[],"tabs_order":[],"accounts":0,"x":1,"x":2})";

std::string default_file() { return write_config(default_config()); }

// Entries of the program's folder other than the log folder, sorted.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Seconds since the epoch by the clock the backup name is taken from:
// time() reads a coarser clock that can still show the second before.
long wall_seconds() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// Every backup name of the seconds a test can reach: from the second before
// to 20 s on (the load follows the planting at once), each with every suffix.
void for_each_backup_name(const std::function<void(const std::string&)>& each) {
  const long now = wall_seconds();
  for (long t = now - 1; t <= now + 20; ++t) {
    const std::string plain = "config.json.bak." + std::to_string(t);
    each(plain);
    for (int n = 1; n < kBackupNamesPerSecond; ++n) each(plain + "." + std::to_string(n));
  }
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(ConfigDir, CreatesTheFolderOnlyWhereNothingStands) {
  TempDataHome home;
  const mode_t old_mask = ::umask(027);
  auto dir = config_dir();
  ::umask(old_mask);
  ASSERT_TRUE(dir) << dir.error().display();
  EXPECT_EQ(*dir, home.folder());
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_EQ(mode_of(*dir), 0750u);  // 0777 less the mask

  // Missing parents are created too.
  TempDataHome nested;
  ::setenv("XDG_DATA_HOME", (nested.root() / "a" / "b").c_str(), 1);
  auto deep = config_dir();
  ASSERT_TRUE(deep) << deep.error().display();
  EXPECT_TRUE(fs::is_directory(nested.root() / "a" / "b" / "tarvox_tabs"));

  // Something else standing there is given unchanged.
  TempDataHome occupied;
  write_bytes(occupied.folder(), "not a folder");
  auto given = config_dir();
  ASSERT_TRUE(given);
  EXPECT_TRUE(fs::is_regular_file(occupied.folder()));
}

TEST(ConfigDir, FolderThatCannotBeCreatedIsAnIoError) {
  TempDataHome home;
  write_bytes(home.root() / "plain", "x");
  ::setenv("XDG_DATA_HOME", (home.root() / "plain").c_str(), 1);
  auto dir = config_dir();
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(dir.error().display(), "IO error: Not a directory (os error 20)");
}

TEST(ConfigLoad, FirstStartWritesTheDefaults) {
  TempDataHome home;
  logging::LogCapture logs;
  auto config = Config::load();
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(*config, default_config());
  EXPECT_EQ(read_file(home.file()), default_file());
  EXPECT_EQ(folder_entries(home.folder()), std::vector<std::string>{"config.json"});
  EXPECT_TRUE(logs.events().empty());
}

TEST(ConfigLoad, ValidFileIsGivenAndNeverRewritten) {
  TempDataHome home;
  // A layout of its own and no position or colours: any rewrite would show.
  const std::string text = "{ \"hot_keys\": [], \"tabs_order\": [], \"accounts\": 0, \"extra\": 1 }\n";
  write_bytes(home.file(), text);
  const auto stamp = fs::last_write_time(home.file()) - std::chrono::hours(1);
  fs::last_write_time(home.file(), stamp);
  struct stat before {};
  ASSERT_EQ(::stat(home.file().c_str(), &before), 0);

  logging::LogCapture logs;
  auto config = Config::load();
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(*config, Config{});
  EXPECT_EQ(read_file(home.file()), text);
  EXPECT_EQ(fs::last_write_time(home.file()), stamp);
  struct stat after {};
  ASSERT_EQ(::stat(home.file().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a rename either
  EXPECT_EQ(folder_entries(home.folder()), std::vector<std::string>{"config.json"});
  EXPECT_TRUE(logs.events().empty());
}

TEST(ConfigLoad, DamagedFileIsBackedUpByteForByteThenReplaced) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string warning;  // the reason in the first WARN
  };
  const Case cases[] = {
      {"duplicate key", kDuplicateX, "duplicate field `x` at line 1 column 53"},
      {"not UTF-8", std::string("{\"hot_keys\":[],\"tabs_order\":[\"\xC3\x28\xFF\"],\"accounts\":0}\0tail", 55),
       "the file is not valid UTF-8 text"},
      {"a NUL byte after the value", std::string(R"({"hot_keys":[],"tabs_order":[],"accounts":0})") + '\0',
       "syntax error - unexpected NUL byte; expected end of input at line 1 column 45"},
      {"empty", "",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column "
       "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataHome home;
    write_bytes(home.file(), c.bytes);
    fs::permissions(home.file(), fs::perms(0640));
    const long before = wall_seconds();

    logging::LogCapture logs;
    auto config = Config::load();
    const long after = wall_seconds();
    ASSERT_TRUE(config) << config.error().display();
    EXPECT_EQ(*config, default_config());

    const auto found = config_backups(home.folder());
    ASSERT_EQ(found.size(), 1u);
    const long seconds = std::stol(found[0].filename().string().substr(std::string("config.json.bak.").size()));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    EXPECT_EQ(read_file(found[0]), c.bytes);
    EXPECT_EQ(mode_of(found[0]), 0640u);
    EXPECT_EQ(read_file(home.file()), default_file());

    const auto events = logs.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].level, logging::Level::Warn);
    EXPECT_EQ(events[0].target, "tarvox_tabs::config");
    EXPECT_EQ(events[0].message, "Config file corrupted, using defaults: " + c.warning);
    EXPECT_EQ(events[1].level, logging::Level::Info);
    EXPECT_EQ(events[1].target, "tarvox_tabs::config");
    EXPECT_EQ(events[1].message, "Corrupted config backed up to " + found[0].string());
  }
}

// Without a backup the damaged file is the only copy of the settings: it stays
// as it is, and the defaults are used in memory only.
TEST(ConfigLoad, DamagedFileThatCannotBeBackedUpIsLeftUntouched) {
  struct Case {
    std::string name;
    std::function<void(const TempDataHome&)> make;
    std::string reason;  // start of the corrupted-file reason
    std::string backup_error;
  };
  std::vector<Case> cases = {
      {"a folder named config.json", [](const TempDataHome& h) { write_bytes(h.file() / "inside", "keep me"); },
       "Is a directory (os error 21)", "Is a directory (os error 21)"},
      {"a FIFO named config.json",
       [](const TempDataHome& h) {
         fs::create_directories(h.folder());
         ASSERT_EQ(::mkfifo(h.file().c_str(), 0600), 0);
       },
       "not a regular file", "not a regular file"},
      {"a link to itself",
       [](const TempDataHome& h) {
         fs::create_directories(h.folder());
         fs::create_symlink("config.json", h.file());
       },
       "Too many levels of symbolic links (os error 40)", "Too many levels of symbolic links (os error 40)"},
      {"a readable file whose every backup name is taken",
       [](const TempDataHome& h) {
         write_bytes(h.file(), kDuplicateX);
         // Folders standing at every backup name this test can reach.
         for_each_backup_name([&](const std::string& name) { fs::create_directories(h.folder() / name); });
       },
       "duplicate field `x`", "File exists (os error 17)"},
  };
  if (::geteuid() != 0) {
    cases.push_back({"a file the program may not read",
                     [](const TempDataHome& h) {
                       write_bytes(h.file(), kDuplicateX);
                       fs::permissions(h.file(), fs::perms::none);
                     },
                     "Permission denied (os error 13)", "Permission denied (os error 13)"});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataHome home;
    c.make(home);
    const auto entries_before = folder_entries(home.folder());
    struct stat before {};
    ASSERT_EQ(::lstat(home.file().c_str(), &before), 0);
    std::string content_before;
    if (S_ISREG(before.st_mode)) content_before = read_file(home.file());  // empty when unreadable

    logging::LogCapture logs;
    auto config = Config::load();
    ASSERT_TRUE(config) << config.error().display();
    EXPECT_EQ(*config, default_config());

    struct stat after {};
    ASSERT_EQ(::lstat(home.file().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (!content_before.empty()) {
      EXPECT_EQ(read_file(home.file()), content_before);
    }
    EXPECT_EQ(folder_entries(home.folder()), entries_before);  // no temporary file, no partial backup

    const auto events = logs.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].level, logging::Level::Warn);
    EXPECT_EQ(events[0].target, "tarvox_tabs::config");
    EXPECT_TRUE(events[0].message.starts_with("Config file corrupted, using defaults: " + c.reason))
        << events[0].message;
    EXPECT_EQ(events[1].level, logging::Level::Warn);
    EXPECT_EQ(events[1].target, "tarvox_tabs::config");
    EXPECT_EQ(events[1].message, "Could not back up corrupted config: " + c.backup_error);

    // The next explicit save still writes the file where one can stand.
    if (S_ISREG(before.st_mode)) {
      ASSERT_TRUE(Config::save(*config));
      EXPECT_EQ(read_file(home.file()), default_file());
    }
  }
}

// A backup never takes the place of another one, nor follows a link planted
// at its name: what stands at a taken name is left as it was.
TEST(ConfigLoad, BackupsNeverReplaceOrFollowWhatStandsAtTheirName) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& at, const fs::path& victim)> plant;
  };
  const Case cases[] = {
      {"an earlier backup", [](const fs::path& at, const fs::path&) { write_bytes(at, "earlier " + at.string()); }},
      {"a link to a file elsewhere",
       [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
      {"a dangling link",
       [](const fs::path& at, const fs::path& victim) {
         fs::create_symlink(victim.string() + "-" + at.filename().string(), at);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDataHome home;
    fs::create_directories(home.folder());
    const fs::path victim = home.root() / "victim";
    write_bytes(victim, "not yours");
    // Only the plain names: the first suffix is free.
    std::vector<fs::path> planted;
    const long now = wall_seconds();
    for (long t = now - 1; t <= now + 60; ++t) {
      planted.push_back(home.folder() / ("config.json.bak." + std::to_string(t)));
      c.plant(planted.back(), victim);
    }
    auto planted_state = [&] {
      std::vector<std::string> state;
      for (const auto& p : planted)
        state.push_back(fs::is_symlink(p) ? "link " + fs::read_symlink(p).string() : read_file(p));
      return state;
    };
    const auto before = planted_state();

    // Two different damaged files, met one after the other (within a second or two).
    const std::string first = kDuplicateX;
    const std::string second = std::string("{\"hot_keys\":[],\"tabs_order\":[\"\xFF\"],\"accounts\":0}");
    std::vector<std::string> logged;
    for (const auto& damaged : {first, second}) {
      write_bytes(home.file(), damaged);
      logging::LogCapture logs;
      auto config = Config::load();
      ASSERT_TRUE(config) << config.error().display();
      EXPECT_EQ(*config, default_config());
      EXPECT_EQ(read_file(home.file()), default_file());
      const auto events = logs.events();
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1].level, logging::Level::Info) << events[1].message;
      logged.push_back(events[1].message);
    }

    EXPECT_EQ(planted_state(), before);
    EXPECT_EQ(read_file(victim), "not yours");
    // Nothing was made where a dangling link points.
    EXPECT_EQ(folder_entries(home.root()), (std::vector<std::string>{"tarvox_tabs", "victim"}));
    std::vector<std::string> made;
    for (const auto& b : config_backups(home.folder()))
      if (std::find(planted.begin(), planted.end(), b) == planted.end()) made.push_back(b.string());
    std::sort(made.begin(), made.end());
    ASSERT_EQ(made.size(), 2u);
    for (const auto& m : made) {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m))) << m;
      EXPECT_TRUE(std::regex_match(fs::path(m).filename().string(), std::regex(R"(config\.json\.bak\.\d+\.[12])")))
          << m;
    }
    // Each damaged file has its own backup, byte for byte, and the log names it.
    std::vector<std::string> contents{read_file(made[0]), read_file(made[1])};
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected{first, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
    for (const auto& message : logged) {
      EXPECT_TRUE(message.starts_with("Corrupted config backed up to ")) << message;
      const std::string path = message.substr(std::string("Corrupted config backed up to ").size());
      EXPECT_NE(std::find(made.begin(), made.end(), path), made.end()) << message;
    }
  }
}

// A link (or a hard link) planted at the temporary name must not redirect a
// save: the thing planted is replaced, its target never written.
TEST(ConfigSave, APlantedTemporaryFileIsReplacedNotFollowed) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& tmp, const fs::path& victim)> plant;
    bool victim_exists;  // after the plant
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const fs::path& tmp, const fs::path& victim) {
         write_bytes(victim, "not yours");
         fs::create_symlink(victim, tmp);
       },
       true},
      {"a dangling link", [](const fs::path& tmp, const fs::path& victim) { fs::create_symlink(victim, tmp); }, false},
      {"a hard link to a file elsewhere",
       [](const fs::path& tmp, const fs::path& victim) {
         write_bytes(victim, "not yours");
         fs::create_hard_link(victim, tmp);
       },
       true},
      {"a partial file a killed save left",
       [](const fs::path& tmp, const fs::path&) { write_bytes(tmp, std::string(100000, '{')); }, false},
  };
  for (const auto& c : cases) {
    for (const bool first_start : {true, false}) {
      SCOPED_TRACE(c.name + (first_start ? ", first start" : ", a later save"));
      TempDataHome home;
      fs::create_directories(home.folder());
      const fs::path tmp = home.folder() / "config.json.tmp";
      const fs::path victim = home.root() / "victim";
      c.plant(tmp, victim);

      Config expected = default_config();
      if (first_start) {
        auto loaded = Config::load();
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(*loaded, expected);
      } else {
        expected.tabs_order = {"Alice"};
        ASSERT_TRUE(Config::save(expected));
      }

      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home.file())));
      EXPECT_EQ(read_file(home.file()), write_config(expected));
      EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
      if (c.victim_exists) {
        EXPECT_EQ(read_file(victim), "not yours");
      } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
      }
      struct stat file {};
      ASSERT_EQ(::lstat(home.file().c_str(), &file), 0);
      EXPECT_EQ(file.st_nlink, 1u);  // not the victim's inode
    }
  }
}

// A folder at the temporary name cannot be cleared, and is not ours to
// remove: the save goes through a name of its own beside it, which it leaves
// behind neither when it succeeds nor when it fails.
TEST(ConfigSave, AFolderAtTheTemporaryNameIsPassedBy) {
  for (const bool first_start : {true, false}) {
    SCOPED_TRACE(first_start ? "first start" : "a later save");
    TempDataHome home;
    const fs::path tmp = home.folder() / "config.json.tmp";
    write_bytes(tmp / "kept", "x");

    Config expected = default_config();
    if (first_start) {
      auto loaded = Config::load();
      ASSERT_TRUE(loaded) << loaded.error().display();
    } else {
      expected.tabs_order = {"Alice"};
      auto saved = Config::save(expected);
      ASSERT_TRUE(saved) << saved.error().display();
    }
    EXPECT_EQ(read_file(home.file()), write_config(expected));
    EXPECT_EQ(read_file(tmp / "kept"), "x");
    EXPECT_EQ(folder_entries(home.folder()), (std::vector<std::string>{"config.json", "config.json.tmp"}));

    {
      FileSizeLimit no_growth(0);
      EXPECT_FALSE(Config::save(default_config()));
    }
    EXPECT_EQ(read_file(home.file()), write_config(expected));
    EXPECT_EQ(folder_entries(home.folder()), (std::vector<std::string>{"config.json", "config.json.tmp"}));
  }
}

TEST(ConfigLoad, FailuresOfTheFolderOrTheFirstWriteAreTheResult) {
  TempDataHome home;
  write_bytes(home.root() / "plain", "x");
  ::setenv("XDG_DATA_HOME", (home.root() / "plain").c_str(), 1);
  auto no_folder = Config::load();
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().kind(), AppError::Kind::Io);

  // The folder exists but the defaults cannot be written.
  TempDataHome other;
  fs::create_directories(other.folder());
  std::expected<Config, AppError> unwritable;
  {
    FileSizeLimit no_growth(0);
    unwritable = Config::load();
  }
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().display(), "IO error: File too large (os error 27)");
  EXPECT_FALSE(fs::exists(other.file()));
}

TEST(ConfigSave, WritesThroughTheTemporaryFileAndLeavesTheOldFileOnFailure) {
  TempDataHome home;
  Config config = default_config();
  config.tabs_order = {"Alice"};
  config.character_colors = {{"Alice", 4}};
  const mode_t old_mask = ::umask(022);
  auto saved = Config::save(config);
  ::umask(old_mask);
  ASSERT_TRUE(saved);
  const std::string first = read_file(home.file());
  EXPECT_EQ(first, write_config(config));
  EXPECT_EQ(mode_of(home.file()), 0666u & ~0022u);
  EXPECT_FALSE(fs::exists(home.folder() / "config.json.tmp"));
  ASSERT_TRUE(Config::save(config));
  EXPECT_EQ(read_file(home.file()), first);

  // The temporary file cannot be written: the old file stays.
  {
    FileSizeLimit no_growth(0);
    auto blocked = Config::save(default_config());
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), AppError::Kind::Io);
  }
  EXPECT_EQ(read_file(home.file()), first);

  // A text that is not UTF-8 cannot be written as JSON.
  Config broken = config;
  broken.tabs_order = {std::string("\xFF")};
  auto invalid = Config::save(broken);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind(), AppError::Kind::Json);
  EXPECT_EQ(read_file(home.file()), first);

  // The rename fails (a folder stands at the name): the temporary file stays behind.
  TempDataHome other;
  write_bytes(other.file() / "inside", "x");
  auto renamed = Config::save(config);
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(read_file(other.folder() / "config.json.tmp"), write_config(config));
  EXPECT_TRUE(fs::is_directory(other.file()));
}

TEST(ConfigSave, OverlappingSavesNeverInterleave) {
  TempDataHome home;
  std::vector<Config> records;
  for (int i = 0; i < 4; ++i) {
    Config c = default_config();
    c.tabs_order.assign(200 + 50 * i, std::string(40, static_cast<char>('a' + i)));
    records.push_back(std::move(c));
  }
  std::vector<std::thread> threads;
  for (const auto& r : records)
    threads.emplace_back([&r] {
      for (int n = 0; n < 20; ++n) EXPECT_TRUE(Config::save(r));
    });
  for (auto& t : threads) t.join();
  const std::string final_text = read_file(home.file());
  EXPECT_TRUE(
      std::any_of(records.begin(), records.end(), [&](const Config& r) { return write_config(r) == final_text; }));
}

}  // namespace
}  // namespace tarvox
