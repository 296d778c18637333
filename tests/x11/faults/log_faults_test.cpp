// The log under faults: a log folder that cannot be written ends the start
// with the appender's message; a flood of a million lines into a log file
// that does not drain never blocks the caller, and lines are dropped instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "namespace.hpp"
#include "support/data_home.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(LogFaults, AReadOnlyLogFolderEndsTheStartWithTheAppenderMessage) {
  if (!mount_namespace_available()) GTEST_SKIP() << "no private mount namespace here (unshare -rm): the fault cannot be made";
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

// Standard output pointed at /dev/null for a while: the console layer writes
// on the caller's thread by design, and a million lines are not for ctest.
class QuietStdout {
 public:
  QuietStdout() : saved_(::dup(STDOUT_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

TEST(LogFaults, AMillionLinesIntoAStuckFileNeverBlockTheCallerAndAreDropped) {
  TempDataHome home;
  ::setenv("TARVOX_TABS_LOG", "info", 1);
  ::unsetenv("TARVOX_TABS_JSON");
  ::setenv("NO_COLOR", "1", 1);
  // Today's log file is a FIFO that nobody reads until the flood is over: the
  // writer thread is stuck in its first writes, as on a hung disk.
  const auto logs = home.folder() / "logs";
  std::filesystem::create_directories(logs);
  const auto fifo = logs / fmt::format("tarvox_tabs.log.{:%Y-%m-%d}", std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  std::string received;
  std::chrono::nanoseconds longest{0};
  {
    QuietStdout quiet;
    auto guard = logging::init_logging();
    constexpr int kLines = 1'000'000;
    for (int i = 0; i < kLines; ++i) {
      const auto start = std::chrono::steady_clock::now();
      TT_INFO("tarvox_tabs::ui", "flood line {}", i);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
    }
    // Only now is the file read; the release writes out what was queued.
    std::atomic<bool> released = false;
    std::jthread drain([&] {
      char buffer[65536];
      while (true) {
        pollfd p{reader, POLLIN, 0};
        ::poll(&p, 1, 50);
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) {
          received.append(buffer, static_cast<std::size_t>(n));
        } else if (released.load()) {
          break;
        }
      }
    });
    guard.release();
    released = true;
  }
  ::close(reader);
  RecordProperty("longest_call_us", static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));

  // Whole lines in queue order, far fewer than were sent.
  std::istringstream in(received);
  static const std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z  INFO tarvox_tabs::ui: \S+:\d+: flood line (\d+)$)");
  long previous = -1;
  std::size_t flood = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("flood line") == std::string::npos) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const long n = std::stol(m[1].str());
    ASSERT_GT(n, previous);
    previous = n;
    ++flood;
  }
  EXPECT_TRUE(received.empty() || received.back() == '\n');
  RecordProperty("lines_written", static_cast<int>(flood));
  EXPECT_GT(flood, 1000u);
  EXPECT_LT(flood, 500'000u) << "hardly anything was dropped";
}

}  // namespace
}  // namespace tarvox::testing
