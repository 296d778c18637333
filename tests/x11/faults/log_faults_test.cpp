// The log under faults: a log folder that cannot be written ends the start
// with the appender's message; a flood of a million lines while standard
// output does not drain never blocks the caller: lines are dropped instead,
// and counted.
#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "namespace.hpp"
#include "support/data_home.hpp"
#include "support/piped_stream.hpp"
#include "support/running_app.hpp"
#include "support/wait.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(LogFaults, AReadOnlyLogFolderEndsTheStartWithTheAppenderMessage) {
  if (!mount_namespace_available())
    GTEST_SKIP() << "no private mount namespace here (unshare -rm): the fault cannot be made";
  TempDataHome home;
  const auto data = home.root() / "mounted";
  std::filesystem::create_directories(data);
  const std::string script = R"(
    D="$1"; BINARY="$2"
    mkdir -p "$D/tarvox_tabs/logs"
    mount --bind "$D/tarvox_tabs/logs" "$D/tarvox_tabs/logs"
    mount -o remount,ro,bind "$D/tarvox_tabs/logs"
    status=0; XDG_DATA_HOME="$D" "$BINARY" || status=$?
    echo "status $status" >&2
  )";
  SpawnOptions options;
  options.argv = {"unshare", "-rm", "sh", "-ec", script, "sh", data.string(), TT_BINARY};
  options.env = {{"DISPLAY", std::nullopt}, {"TMPDIR", home.root().string()}};
  options.stdout_path = home.root() / "out";
  options.stderr_path = home.root() / "err";
  auto process = Process::spawn(options);
  ASSERT_TRUE(process) << process.error();
  ASSERT_EQ(process->wait(30s), 0) << process->stderr_text();
  const std::string err = process->stderr_text();
  EXPECT_TRUE(err.starts_with("initializing rolling file appender failed")) << err;
  EXPECT_NE(err.find("Read-only file system"), std::string::npos) << err;
  EXPECT_EQ(err.find("status 0\n"), std::string::npos) << err;
  EXPECT_TRUE(process->stdout_text().empty()) << process->stdout_text();
}

// The log folder on a disk that is full from the start, as a filled home
// partition is: lines that cannot be written are lost, but not silently.
// The first failed write is told on standard error; once the disk has room
// again (here for the shutdown lines) the number lost is told too, and it is
// exactly what the console has and the file lacks.
TEST(LogFaults, AFullLogDiskIsToldOnceThenTheCountOfLostLines) {
  if (!mount_namespace_available())
    GTEST_SKIP() << "no private mount namespace here (unshare -rm): the fault cannot be made";
  XSession session;
  const auto dir = session.dir() / "full";
  std::filesystem::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "go").c_str(), 0600), 0);
  const std::string script = R"(
    D="$1"; BINARY="$2"; LOGS="$D/data/tarvox_tabs/logs"
    mkdir -p "$LOGS"
    mount -t tmpfs -o size=64k tmpfs "$LOGS"
    dd if=/dev/zero of="$LOGS/filler" bs=4096 count=16 2>/dev/null || true
    XDG_DATA_HOME="$D/data" "$BINARY" & app=$!
    echo "$app" > "$D/app.pid"
    read -r _ < "$D/go"
    rm "$LOGS/filler"
    touch "$D/freed"
    status=0; wait "$app" || status=$?
    cp "$LOGS"/tarvox_tabs.log.* "$D/log"
    echo "status $status" >&2
  )";
  SpawnOptions options;
  options.argv = {"unshare", "-rm", "sh", "-ec", script, "sh", dir.string(), TT_BINARY};
  options.env = {{"NO_COLOR", "1"}};
  options.stdout_path = dir / "out";
  options.stderr_path = dir / "err";
  auto process = session.spawn(options);
  const auto out = [&] { return read_file(dir / "out"); };

  // Up once its window is there: SIGTERM then goes through the shutdown.
  pid_t app = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        app = static_cast<pid_t>(std::atol(read_file(dir / "app.pid").c_str()));
        return app > 0 && session.find_window_by_pid(static_cast<std::uint32_t>(app)) &&
               out().find("Title polling started") != std::string::npos;
      },
      30s))
      << out() << process.stderr_text();
  const int go = ::open((dir / "go").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(go, 0);
  ASSERT_EQ(::write(go, "\n", 1), 1);
  ::close(go);
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(dir / "freed"); }));
  ::kill(app, SIGTERM);
  ASSERT_EQ(process.wait(30s), 0) << process.stderr_text();

  const std::string err = process.stderr_text();
  EXPECT_NE(err.find("status 0\n"), std::string::npos) << err;
  EXPECT_EQ(count_of(err, "writing the log file failed: "), 1u) << err;
  EXPECT_NE(err.find("No space left on device (os error 28); log lines are lost until it works again\n"),
            std::string::npos)
      << err;
  static const std::regex again(R"(writing the log file works again: (\d+) log lines were lost\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, again)) << err;
  EXPECT_EQ(count_of(err, "writing the log file works again"), 1u) << err;
  const std::size_t lost = std::stoul(m[1].str());

  // The file takes up where the disk had room again: every console line
  // before its first line is counted lost, every one from there to its last
  // line is in it. (A line on both outputs carries the same time stamp; lines
  // after the file's writer stopped at shutdown reach the console only.)
  const std::string file = read_file(dir / "log");
  const auto stamps = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find(' ')));
    return out;
  };
  const auto written = stamps(file);
  ASSERT_FALSE(written.empty());
  const auto [first, last] = std::minmax_element(written.begin(), written.end());
  std::size_t before = 0, within = 0;
  for (const auto& stamp : stamps(out())) {
    if (stamp < *first) ++before;
    if (stamp >= *first && stamp <= *last) ++within;
  }
  EXPECT_GT(lost, 0u);
  EXPECT_EQ(before, lost) << file << "\n" << out();
  EXPECT_EQ(within, written.size()) << file << "\n" << out();
  EXPECT_NE(file.find("Stopping observer bridge"), std::string::npos) << file;
  EXPECT_EQ(file.find("Starting Tarvox Tabs"), std::string::npos) << file;
}

// Reads `fd` until `done` is set and nothing more came for half a second.
std::jthread drain_into(int fd, std::string& text, const std::atomic<bool>& done) {
  return std::jthread([fd, &text, &done] {
    char buffer[65536];
    auto quiet_since = std::chrono::steady_clock::now();
    while (!done.load() || std::chrono::steady_clock::now() - quiet_since < 500ms) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) == 1) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        text.append(buffer, static_cast<std::size_t>(n));
        quiet_since = std::chrono::steady_clock::now();
      }
    }
  });
}

// The flood lines of `text` in the shape `shape` (capture 1: the number):
// whole, in order; returns how many, and sums the counts of drop notes.
struct Flood {
  std::size_t lines = 0;
  std::uint64_t noted = 0;
};
Flood read_flood(const std::string& text, const std::regex& shape) {
  static const std::regex note(R"(^\S+  WARN (\d+) log lines were dropped: standard output did not drain$)");
  Flood flood;
  std::istringstream in(text);
  long previous = -1;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, note)) {
      flood.noted += std::stoull(m[1].str());
      continue;
    }
    if (line.find("flood line") == std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, m, shape)) << line;
    if (m.empty()) return flood;
    const long n = std::stol(m[1].str());
    EXPECT_GT(n, previous);
    previous = n;
    ++flood.lines;
  }
  EXPECT_TRUE(text.empty() || text.back() == '\n');
  return flood;
}

// A million lines while the console does not drain: its writer is stuck in
// its first writes. Every call returns at once; once the console drains it
// holds whole lines in order, far fewer than a million, and says how many
// it dropped. The daily file is written all along, by its own writer.
TEST(LogFaults, AMillionLinesIntoAStuckConsoleNeverBlockTheCallerAndAreDropped) {
  TempDataHome home;
  ::setenv("TARVOX_TABS_LOG", "info", 1);
  ::unsetenv("TARVOX_TABS_JSON");
  ::setenv("NO_COLOR", "1", 1);
  constexpr int kLines = 1'000'000;

  std::string console;
  std::chrono::nanoseconds longest{0};
  {
    PipedStream stuck(STDOUT_FILENO);  // nobody reads it for a while, as a paused terminal
    ASSERT_GE(stuck.reader(), 0);
    auto guard = logging::init_logging();
    for (int i = 0; i < kLines; ++i) {
      const auto start = std::chrono::steady_clock::now();
      TT_INFO("tarvox_tabs::ui", "flood line {}", i);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    // The daily file took lines while the console was stuck.
    const auto file = home.folder() / "logs" /
                      fmt::format("tarvox_tabs.log.{:%Y-%m-%d}",
                                  std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    EXPECT_TRUE(wait_until([&] { return std::filesystem::file_size(file) > 1'000'000; }, 10s));
    // Only now is the console read; the release gives it a second to write out.
    std::atomic<bool> released = false;
    {
      auto drain = drain_into(stuck.reader(), console, released);
      guard.release();
      released = true;
    }
  }
  RecordProperty("longest_call_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));

  static const std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z  INFO \S+:\d+: flood line (\d+)$)");
  const auto flood = read_flood(console, shape);
  RecordProperty("lines_written", static_cast<int>(flood.lines));
  EXPECT_GT(flood.lines, 1000u);
  EXPECT_LT(flood.lines, 500'000u) << "hardly anything was dropped";
  // Nothing went without a word: every flood line is written or counted.
  EXPECT_EQ(flood.lines + flood.noted, static_cast<std::uint64_t>(kLines));
}

}  // namespace
}  // namespace tarvox::testing
