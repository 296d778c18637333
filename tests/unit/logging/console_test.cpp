// The console copy of the log on a pipe that nobody reads: the callers never
// wait, and once the pipe drains it holds whole lines in order and a note of
// how many were dropped.
#include "logging/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>

#include "log_test_support.hpp"
#include "support/wait.hpp"

namespace tarvox::logging {
namespace {

using namespace std::chrono_literals;
using testing::lines_of;

std::string drain(int fd, std::chrono::milliseconds quiet) {
  std::string text;
  char buffer[65536];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return text;
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(Console, AStuckPipeNeverHoldsTheCallerAndDropsAreNotedOnceItDrains) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);  // the smallest pipe fills at once
  {
    Console console(pipe_fds[1], TextStyle{.colour = false}, BackgroundWriter::Options{.capacity = 50});
    // 60 KB lines on a pipe of 4 KB: each write would wait for a reader.
    auto calls = std::async(std::launch::async, [&] {
      for (int i = 0; i < 500; ++i) console.write_line(fmt::format("line {} {}\n", i, std::string(60'000, 'x')));
    });
    ASSERT_EQ(calls.wait_for(tarvox::testing::scaled(10s)), std::future_status::ready) << "a caller waited on the pipe";
    EXPECT_GT(console.dropped(), 300u);

    const auto text = drain(pipe_fds[0], 2000ms);
    const auto lines = lines_of(text);
    ASSERT_FALSE(lines.empty());
    static const std::regex note(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z  WARN (\d+) log lines were dropped: standard output did not drain$)");
    long previous = -1;
    std::uint64_t noted = 0, written = 0;
    for (const auto& line : lines) {
      std::smatch m;
      if (std::regex_match(line, m, note)) {
        noted += std::stoull(m[1].str());
        continue;
      }
      // "line <n> " and 60,000 x: whole (std::regex recurses per character).
      const auto blank = line.find(' ', 5);
      ASSERT_TRUE(line.starts_with("line ") && blank != std::string::npos) << line.substr(0, 100);
      ASSERT_EQ(line.substr(blank + 1), std::string(60'000, 'x')) << line.substr(0, 100);
      const long n = std::stol(line.substr(5, blank - 5));
      ASSERT_GT(n, previous);
      previous = n;
      ++written;
    }
    // Every line is either written whole or counted in a note.
    EXPECT_EQ(noted, console.dropped());
    EXPECT_EQ(written + noted, 500u);
  }
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
}  // namespace tarvox::logging
