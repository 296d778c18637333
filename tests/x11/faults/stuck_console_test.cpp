// Standard output stops draining (a pipe held open but never read, as a
// paused terminal does): the bar still follows the windows, the hotkeys still
// switch and SIGTERM still ends the program, and the daily file keeps going.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(StuckConsole, AnUnreadStandardOutputHoldsUpNeitherTheBarNorTheHotkeysNorSigterm) {
  XSession session;
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  // Full before the program starts: its first console line finds no room.
  ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, '.');
  for (std::size_t chunk : {filler.size(), std::size_t{1}})
    while (::write(out[1], filler.data(), chunk) > 0) {
    }
  ASSERT_EQ(::fcntl(out[1], F_SETFL, 0), 0);  // the program gets a plain, blocking pipe
  // Up by the daily file: standard output is the stuck pipe.
  const auto up = [](RunningApp& running) {
    return running.window() != XCB_WINDOW_NONE && count_of(running.log(), "Registered hotkey") == 3;
  };
  RunningApp app(session, {.pass_fds = {{out[1], STDOUT_FILENO}}, .up = up});
  ::close(out[1]);  // the program holds the only writing end; out[0] stays open, never read
  ASSERT_TRUE(app.up()) << app.log();

  std::vector<FakeClient> clients;
  clients.push_back(
      session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - " + std::string(60'000, 'W') + " (Server)"}));
  EXPECT_TRUE(app.shows_tabs(1)) << app.log().substr(0, 4000);
  clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Amy (Server)"}));
  EXPECT_TRUE(app.shows_tabs(2)) << app.log().substr(0, 4000);

  // The new client has the focus; once the bus knows it, the hotkey switches
  // to the other one. Openbox may pass the focus through no window on the
  // way, and a focus change without a previous window leaves both records
  // active: a press then moves on from the first of them. A second press
  // (past the 150 ms repeat guard) settles that.
  ASSERT_TRUE(wait_until([&] { return session.active_window() == clients[1].window(); }));
  ASSERT_TRUE(wait_until([&] {
    return app.log().find("current_id: " + std::to_string(clients[1].pid())) != std::string::npos;
  })) << app.log().substr(0, 4000);
  bool switched = false;
  for (int press = 0; press < 3 && !switched; ++press) {
    ASSERT_TRUE(app.xdotool({"key", "alt+shift+1"}));
    switched = wait_until([&] { return session.active_window() == clients[0].window(); }, 2s);
  }
  EXPECT_TRUE(switched) << "the hotkey did not switch";
  EXPECT_GE(count_of(app.log(), "Switching window focus"), 1u);

  // Nothing has read standard output all along.
  const auto asked = std::chrono::steady_clock::now();
  app.process().signal(SIGTERM);
  const auto status = app.process().wait(10s);
  ASSERT_TRUE(status) << "SIGTERM did not end the program";
  RecordProperty(
      "exit_ms",
      static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()));
  EXPECT_EQ(*status, 0);
  EXPECT_NE(app.log().find("Stopping observer bridge"), std::string::npos);
  ::close(out[0]);
}

}  // namespace
}  // namespace tarvox::testing
