// The X server dies under the running program: it must end on its own,
// without hanging in any of its X connections, and leave its configuration
// whole. How fast it ends is a figure (the exit_ms property), not a bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/data_home.hpp"
#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(DisplayLoss, TheProgramEndsOnItsOwnAndKeepsItsConfiguration) {
  XSession session;
  auto client = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Amy (Server)"});
  RunningApp running(session);  // up: the window is mapped and the hotkeys are grabbed
  ASSERT_TRUE(running.up()) << running.out();
  Process& app = running.process();
  const auto config = session.data_home() / "tarvox_tabs" / "config.json";
  const std::string before = read_file(config);
  ASSERT_FALSE(before.empty());

  // The clock starts once the server is gone: its own shutdown can take
  // seconds on a loaded machine, and that is not the program's time.
  session.kill_server();
  const auto gone = std::chrono::steady_clock::now();
  // Generous: a hang, not a slow machine, is the fault.
  auto status = app.wait(30s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone);
  ASSERT_TRUE(status) << "still running " << took.count() << " ms after the server died\n" << app.stdout_text();
  RecordProperty("exit_ms", static_cast<int>(took.count()));
  // Ended on purpose, saying why, not by a crash in the exit handlers.
  EXPECT_EQ(*status, 1) << app.stdout_text() << app.stderr_text();
  EXPECT_NE(app.stdout_text().find("Lost the connection to the X server"), std::string::npos) << app.stdout_text();
  EXPECT_EQ(read_file(config), before);
}

// The server dies while the program is still starting, as its GUI connects:
// whatever the moment, the program ends on its own, through its own handler
// when a connection broke under it, never through Xlib's default (which
// calls exit() and runs static destructors under working threads).
TEST(DisplayLoss, DuringStartUpTheProgramEndsThroughItsOwnHandler) {
  constexpr int kRuns = 12;
  int handled = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    XSession session;
    // Up at the last line before the GUI starts (its connection is made
    // right after), or once it has ended.
    const auto polling_or_ended = [](RunningApp& started) {
      return started.out().find("Title polling started") != std::string::npos || !started.process().running();
    };
    RunningApp running(session, {.up = polling_or_ended});
    ASSERT_TRUE(running.up()) << running.out();
    Process& app = running.process();
    session.kill_server();
    const auto status = app.wait(10s);
    ASSERT_TRUE(status) << "still running 10 s after the server died\n" << app.stdout_text();
    const auto out = app.stdout_text();
    const auto err = app.stderr_text();
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
    if (out.find("Lost the connection to the X server") != std::string::npos) {
      EXPECT_EQ(*status, 1) << out;
      ++handled;
    } else {
      // No connection was up yet: the GUI could not start, and the end is normal.
      EXPECT_EQ(*status, 0) << out << err;
      EXPECT_NE(out.find("Failed to start UI"), std::string::npos) << out << err;
    }
  }
  RecordProperty("handled", handled);
}

}  // namespace
}  // namespace tarvox::testing
