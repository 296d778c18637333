/*
 * Checks the debug text of TabInstance and of each WindowEvent alternative, which shows optionals
 * as None or Some(...) and strings quoted with escapes. It also checks the nanosecond clock
 * helpers, the display text of EventBusError, and that copying a WindowEvent copies its contents.
 */
#include "events/window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace tarvox {
namespace {

TEST(WindowDebugText, TabInstanceShape) {
  std::string title = "Tarvox - \"Al\"\\ice\n\t\r_x (S)";
  // The NUL is set after construction because a string built from a C literal would end at it;
  // debug_text must show it as \0, along with the escaped quote, backslash and control characters.
  title[title.find('_')] = '\0';
  TabInstance t{4242, title, true, std::string("Alice")};
  EXPECT_EQ(
      debug_text(t),
      R"x(TabInstance { id: 4242, title: "Tarvox - \"Al\"\\ice\n\t\r\0x (S)", active: true, char_name: Some("Alice") })x");
}

TEST(WindowDebugText, EventVariants) {
  struct Case {
    WindowEvent event;
    std::string text;
  };
  const Case cases[] = {
      {events::FocusChanged{std::nullopt, 7, 5}, "FocusChanged { previous_id: None, current_id: 7, timestamp: 5 }"},
      {events::FocusChanged{3, 7, 5}, "FocusChanged { previous_id: Some(3), current_id: 7, timestamp: 5 }"},
      {events::RefreshRequested{}, "RefreshRequested"},
      {events::WindowClosed{4242, 9}, "WindowClosed { window_id: 4242, timestamp: 9 }"},
      {events::WindowDetected{TabInstance{1, "a", false, std::nullopt}, 2},
       R"(WindowDetected { instance: TabInstance { id: 1, title: "a", active: false, char_name: None }, timestamp: 2 })"},
      {events::TabOrderChanged{{1, 2}, {}}, "TabOrderChanged { old_order: [1, 2], new_order: [] }"},
      {events::WindowListRefreshed{{}, 1}, "WindowListRefreshed { instances: [], timestamp: 1 }"},
      {events::TitleChanged{1, "\x01", "b", 3},
       R"(TitleChanged { window_id: 1, old_title: "\u{1}", new_title: "b", timestamp: 3 })"},
      {events::SystemError{"op", "e", 4}, R"(SystemError { operation: "op", error: "e", timestamp: 4 })"},
      {events::ShowWindowFailed{2, "x"}, R"(ShowWindowFailed { window_id: 2, error: "x" })"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.event), c.text);
}

// nanos_from takes seconds and nanoseconds, so one second gives 1'000'000'000; a value too large
// to hold gives 0 instead of wrapping.
TEST(WindowClock, NanosRule) {
  EXPECT_EQ(nanos_from(1, 0), 1'000'000'000u);
  // 2262-04-12 no longer fits a signed 64-bit count of nanoseconds.
  EXPECT_EQ(nanos_from(9'224'000'000, 0), 0u);
  // Comparing with a fixed earlier instant checks that now_nanos reads the real clock.
  EXPECT_GT(now_nanos(), nanos_from(1'700'000'000, 0));
}

TEST(EventBusErrorText, Display) {
  EXPECT_EQ(EventBusError::channel_send("channel closed").display(), "Channel send error: channel closed");
  EXPECT_EQ(EventBusError::subscriber_limit_exceeded().display(), "Subscriber limit exceeded");
}

// Clearing the copy's instances leaves the original's list intact, so each copy owns its own
// vector.
TEST(WindowCopies, ListRefreshedCopyIsIndependent) {
  WindowEvent original = events::WindowListRefreshed{{TabInstance{1, "a", false, std::nullopt}}, 1};
  WindowEvent copy = original;
  std::get<events::WindowListRefreshed>(copy).instances.clear();
  EXPECT_EQ(std::get<events::WindowListRefreshed>(original).instances.size(), 1u);
}

}  // namespace
}  // namespace tarvox
