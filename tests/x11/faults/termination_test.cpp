// A termination signal (or the hang-up of the terminal it was started from)
// to an idle program: it ends normally, without needing any other input to
// notice.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// The main thread's state letter and its voluntary context switches so far.
std::optional<std::pair<char, long>> main_thread_sleep(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
  std::ifstream status(task + "/status");
  std::string line;
  std::optional<char> state;
  std::optional<long> switches;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name == "State:") {
      char c = 0;
      fields >> c;
      state = c;
    } else if (name == "voluntary_ctxt_switches:") {
      long n = 0;
      fields >> n;
      switches = n;
    }
  }
  if (!state || !switches) return std::nullopt;
  return std::pair{*state, *switches};
}

// True once the GUI thread sleeps and has not woken for a while: the loop
// sits in its wait, which is where the signal must reach it.
bool gui_thread_idle(pid_t pid) {
  const auto before = main_thread_sleep(pid);
  std::this_thread::sleep_for(100ms);
  const auto after = main_thread_sleep(pid);
  return before && after && after->first == 'S' && after->second == before->second;
}

// Sends `signal` to the idle program and checks that it ended through its
// shutdown: status 0, the shutdown line on standard output and in the daily
// file (whose queued lines are written out last).
void ends_normally_on(int signal) {
  XSession session;
  RunningApp app(session);
  ASSERT_TRUE(app.up()) << app.out();
  // The signal must find the GUI settled in its wait.
  ASSERT_TRUE(wait_until([&] { return app.out().find("Title polling started") != std::string::npos; }, 10s));
  ASSERT_TRUE(wait_until([&] { return gui_thread_idle(app.process().pid()); }, 10s));

  ::kill(app.process().pid(), signal);
  EXPECT_EQ(app.process().wait(5s), 0) << app.out();
  EXPECT_NE(app.out().find("Stopping observer bridge"), std::string::npos) << app.out();
  EXPECT_NE(app.log().find("Stopping observer bridge"), std::string::npos) << app.log();
}

TEST(Termination, SigtermEndsAnIdleProgramNormally) { ends_normally_on(SIGTERM); }

// Closing the terminal the program was started from.
TEST(Termination, SighupEndsAnIdleProgramNormally) { ends_normally_on(SIGHUP); }

}  // namespace
}  // namespace tarvox::testing
