// The X server dies under the running program: it must end on its own,
// quickly, without hanging in any of its X connections, and leave its
// configuration whole.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/data_home.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(DisplayLoss, TheProgramEndsWithinTwoSecondsAndKeepsItsConfiguration) {
  XSession session;
  auto client = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Amy (Server)"});
  SpawnOptions options;
  options.argv = {TT_BINARY};
  options.env = {{"NO_COLOR", "1"}};
  auto app = session.spawn(options);
  // Up: the window is mapped and the hotkeys are grabbed.
  ASSERT_TRUE(wait_until([&] { return session.find_window_by_pid(static_cast<std::uint32_t>(app.pid())).has_value(); },
                         30s))
      << app.stdout_text();
  const auto config = session.data_home() / "tarvox_tabs" / "config.json";
  ASSERT_TRUE(wait_until([&] { return app.stdout_text().find("Registered hotkey") != std::string::npos; }, 30s));
  const std::string before = read_bytes(config);
  ASSERT_FALSE(before.empty());

  // The clock starts once the server is gone: its own shutdown can take
  // seconds on a loaded machine, and that is not the program's time.
  session.kill_server();
  const auto gone = std::chrono::steady_clock::now();
  auto status = app.wait(10s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone);
  ASSERT_TRUE(status) << "still running 10 s after the server died\n" << app.stdout_text();
  RecordProperty("exit_ms", static_cast<int>(took.count()));
  EXPECT_LT(took, 2s);
  // Ended on purpose, saying why, not by a crash in the exit handlers.
  EXPECT_EQ(*status, 1) << app.stdout_text() << app.stderr_text();
  EXPECT_NE(app.stdout_text().find("Lost the connection to the X server"), std::string::npos) << app.stdout_text();
  EXPECT_EQ(read_bytes(config), before);
}

}  // namespace
}  // namespace tarvox::testing
