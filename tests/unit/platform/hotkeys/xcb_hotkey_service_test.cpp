/*
 * Checks that starting the hotkey service without a reachable X server fails, for DISPLAY unset
 * and for a display number where no server listens. The error must begin with a fixed connection
 * prefix and contain a phrase naming the cause.
 */
#include "platform/hotkeys/xcb_hotkey_service.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace tarvox::hotkeys {
namespace {

TEST(XcbHotkeyService, WithoutAnXServerItCannotStartAndSaysWhy) {
  struct Case {
    const char* display;  // null: DISPLAY unset
    const char* says;
  };
  const Case cases[] = {
      {nullptr, "DISPLAY is not set"}, {":9871", "cannot be reached"},  // no server listens on this number
  };
  for (const auto& c : cases) {
    if (c.display)
      ::setenv("DISPLAY", c.display, 1);
    else
      ::unsetenv("DISPLAY");
    auto service = XcbHotkeyService::start();
    ASSERT_FALSE(service) << (c.display ? c.display : "unset");
    EXPECT_TRUE(service.error().starts_with("cannot connect to the X server: ")) << service.error();
    EXPECT_NE(service.error().find(c.says), std::string::npos) << service.error();
  }
}

}  // namespace
}  // namespace tarvox::hotkeys
