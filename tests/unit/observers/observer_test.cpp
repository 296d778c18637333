// The observer's values: debug texts of the events, error texts, the clock rule.
#include "observers/observer.hpp"

#include <gtest/gtest.h>

namespace tarvox {
namespace {

// The table covers each event kind, with WindowActivated twice so that both the Some and the None
// spelling of the optional previous id are checked. The ids 4294967295 and 18446744073709551615
// show that the numbers print as plain unsigned decimals with no wrap.
TEST(ObserverEventTest, DebugTextNamesEveryFieldInOrder) {
  struct Case {
    ObserverEvent event;
    const char* expected;
  };
  // The titles hold real quotes, a newline and a backslash, and the raw expected strings show they
  // come back escaped inside double quotes.
  const Case cases[] = {
      {observer::WindowCreated{7, "Tarvox - \"Ana\"\n", 7, 1700000000123},
       R"(WindowCreated { window_id: 7, title: "Tarvox - \"Ana\"\n", process_id: 7, timestamp: 1700000000123 })"},
      {observer::WindowDestroyed{8, 5}, "WindowDestroyed { window_id: 8, timestamp: 5 }"},
      {observer::WindowActivated{9, 4, 6},
       "WindowActivated { window_id: 9, previous_window_id: Some(4), timestamp: 6 }"},
      {observer::WindowActivated{9, std::nullopt, 6},
       "WindowActivated { window_id: 9, previous_window_id: None, timestamp: 6 }"},
      {observer::WindowDeactivated{1, 2}, "WindowDeactivated { window_id: 1, timestamp: 2 }"},
      {observer::WindowTitleChanged{1, "a", "b\\", 2},
       R"(WindowTitleChanged { window_id: 1, old_title: "a", new_title: "b\\", timestamp: 2 })"},
      {observer::WindowMinimized{4294967295u, 0}, "WindowMinimized { window_id: 4294967295, timestamp: 0 }"},
      {observer::WindowRestored{3, 18446744073709551615ull},
       "WindowRestored { window_id: 3, timestamp: 18446744073709551615 }"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.event), c.expected);
}

TEST(ObserverErrorTest, DisplayTexts) {
  struct Case {
    ObserverError error;
    const char* expected;
  };
  // The io case shows the error code's message followed by its number in parentheses, while the
  // system case shows that the given text is only prefixed and left unchanged.
  const Case cases[] = {
      {ObserverError::platform_not_supported(), "Platform not supported"},
      {ObserverError::already_initialized(), "Observer already initialized"},
      {ObserverError::not_initialized(), "Observer not initialized"},
      {ObserverError::hook_registration_failed("x"), "Failed to register window hook: x"},
      {ObserverError::hook_unregistration_failed("y"), "Failed to unregister window hook: y"},
      {ObserverError::window_not_found(42), "Window not found: 42"},
      {ObserverError::io(std::make_error_code(std::errc::permission_denied)),
       "IO error: Permission denied (os error 13)"},
      {ObserverError::system("Resource temporarily unavailable (os error 11)"),
       "System error: Resource temporarily unavailable (os error 11)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.expected);
}

// Tracing the cases: 1 s plus 999,999,999 ns is 1999.999999 ms, which gives 1999, so the
// sub-millisecond part is dropped rather than rounded. -1 s plus 0.5 s is -500 ms, which gives 0
// instead of wrapping the unsigned result.
TEST(ObserverClockTest, MillisecondsTruncateAndClampBeforeTheEpoch) {
  EXPECT_EQ(millis_from(0, 0), 0u);
  EXPECT_EQ(millis_from(1, 999'999'999), 1999u);
  EXPECT_EQ(millis_from(1'700'000'000, 123'456'789), 1'700'000'000'123u);
  EXPECT_EQ(millis_from(-1, 500'000'000), 0u);
  // The live clock is only checked for being above 1'600'000'000'000 and for not going backwards
  // between two reads.
  const auto now = now_millis();
  EXPECT_GT(now, 1'600'000'000'000u);
  EXPECT_LE(now, now_millis());
}

}  // namespace
}  // namespace tarvox
