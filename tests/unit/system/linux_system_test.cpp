// The Linux backend without an X server: it says why and lists nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/log_capture.hpp"
#include "system/linux.hpp"

namespace tarvox {
namespace {

// Without DISPLAY, find_tab_instances returns nothing and logs one warning, and show_window logs a
// second one, so exactly two events are expected.
TEST(LinuxSystemTest, WithoutDisplayListsNothingAndWarns) {
  ::unsetenv("DISPLAY");
  logging::LogCapture logs;
  LinuxSystem system;
  EXPECT_TRUE(system.find_tab_instances().empty());
  system.show_window(1234);

  const auto events = logs.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].level, logging::Level::Warn);
  EXPECT_EQ(events[0].target, "tarvox_tabs::system::linux");
  EXPECT_EQ(events[0].message,
            "Failed to connect to X11: no display name, or one that cannot be parsed (DISPLAY is not set)");
  EXPECT_EQ(events[1].level, logging::Level::Warn);
  // Only the start of this message is fixed, since the reason after the colon is not checked.
  EXPECT_TRUE(events[1].message.starts_with("show_window: failed to connect to X11: ")) << events[1].message;
}

TEST(LinuxSystemTest, UnreachableDisplayIsNamedInTheWarning) {
  ::setenv("DISPLAY", ":65000", 1);
  logging::LogCapture logs;
  EXPECT_TRUE(LinuxSystem().find_tab_instances().empty());
  ASSERT_EQ(logs.events().size(), 1u);
  EXPECT_EQ(logs.events()[0].message,
            "Failed to connect to X11: the X server cannot be reached or closed the connection (display \":65000\")");
}

}  // namespace
}  // namespace tarvox
