// A termination signal to an idle program: it ends normally, without
// needing any other input to notice.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

TEST(Termination, SigtermEndsAnIdleProgramNormally) {
  XSession session;
  RunningApp app(session);
  ASSERT_TRUE(app.up()) << app.out();
  // Let the GUI settle into its wait: the signal must wake it there.
  ASSERT_TRUE(wait_until([&] { return app.out().find("Title polling started") != std::string::npos; }, 10s));
  std::this_thread::sleep_for(500ms);

  ::kill(app.process().pid(), SIGTERM);
  EXPECT_EQ(app.process().wait(5s), 0) << app.out();
  EXPECT_NE(app.out().find("Stopping observer bridge"), std::string::npos) << app.out();
}

}  // namespace
}  // namespace tarvox::testing
