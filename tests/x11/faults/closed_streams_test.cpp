// Started with standard streams closed, as a launcher or a daemon may start
// it: the program's own files never take their numbers, so every daily line
// is written once and the hotkeys register and switch.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(ClosedStandardStreams, EachDailyLineIsWrittenOnceAndAHotkeySwitches) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  const Case cases[] = {{"standard output closed", {1}}, {"all three closed", {0, 1, 2}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    XSession session;
    std::vector<FakeClient> clients;
    for (int i = 0; i < 2; ++i) clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox"}));
    // Nothing reads standard output here: the daily file tells when it is up.
    RunningApp app(session, {.closed_fds = c.closed, .up = [](RunningApp& running) {
                               return running.window() != XCB_WINDOW_NONE &&
                                      count_of(running.log(), "Registered hotkey") >= 3;
                             }});
    ASSERT_TRUE(app.up()) << app.log();
    // The window manager focuses the bar once it maps: let that happen first.
    wait_until([&] { return session.active_window() == app.window(); }, 2s);

    ASSERT_TRUE(app.xdotool({"key", "alt+shift+1"}));
    ASSERT_TRUE(wait_until([&] {
      const auto target = first_switch_target(app.log());
      const auto active = session.active_window();
      return target && active && session.window_pid(*active) == target;
    })) << app.log();

    const std::string log = app.log();
    struct Line {
      const char* message;
      std::size_t times;
    };
    for (const Line line : {Line{"Tracing initialized", 1}, Line{"Starting Tarvox Tabs", 1},
                            Line{"Registered hotkey", 3}, Line{"Switching window focus", 1}})
      EXPECT_EQ(count_of(log, line.message), line.times) << line.message << "\n" << log;
  }
}

}  // namespace
}  // namespace tarvox::testing
