// A hostile client list: the root's _NET_CLIENT_LIST_STACKING set to 100,000
// ids of windows that do not exist, then put back, a few times over. Each
// listing of it costs memory for a moment; once the list is short again the
// program's resident memory is back near where it started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/x11/reply.hpp"
#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// The sanitizer builds, which set no memory bound here, list a shorter one
// that is still far longer than a desktop's: each id costs them much more.
constexpr std::size_t kDeadIds = kTimeScale > 1 ? 20'000 : 100'000;
constexpr int kRounds = 3;

// One request, so that no listing meets half of it (xcb sends a request this
// long through the server's big-requests extension).
void set_client_list(const XSession& session, const std::vector<xcb_window_t>& windows) {
  xcb_change_property(session.connection(), XCB_PROP_MODE_REPLACE, session.root(),
                      session.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 32,
                      static_cast<std::uint32_t>(windows.size()), windows.data());
  x11::wait_reply(xcb_get_input_focus_reply, session.connection(), xcb_get_input_focus(session.connection()));
}

TEST(HostileClientList, AHundredThousandDeadIdsLeaveNoMemoryOnceTheListIsShortAgain) {
  XSession session;
  auto client = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ann (Mage)"});
  RunningApp app(session);
  ASSERT_TRUE(app.up()) << app.out();
  ASSERT_TRUE(app.shows_tabs(1)) << app.out();
  // The real windows stay in the list: a bar that changed size would have
  // the window manager write its own list over this one.
  const std::vector<xcb_window_t> real = session.client_list_stacking();
  std::vector<xcb_window_t> hostile = real;
  // Ids of no window: above every client's id range in use here.
  for (std::size_t i = 0; i < kDeadIds; ++i) hostile.push_back(static_cast<xcb_window_t>(0x1f000000 + i));
  const long rss_before = resident_kib(app.process().pid());
  ASSERT_GT(rss_before, 0);

  // A title change reported shows that the title poller has listed since.
  std::size_t changes = 0;
  auto listed = [&](const std::string& title) {
    if (!client.set_title(title)) return false;
    ++changes;
    return wait_until([&] { return count_of(app.out(), "TitleChanged") >= changes; }, 30s);
  };
  long rss_peak = rss_before;
  for (int round = 0; round < kRounds; ++round) {
    set_client_list(session, hostile);
    ASSERT_TRUE(listed("Tarvox - Ann (Mage) " + std::to_string(round))) << "round " << round;
    rss_peak = std::max(rss_peak, resident_kib(app.process().pid()));
    set_client_list(session, real);
    ASSERT_TRUE(listed("Tarvox - Ann (Mage)")) << "round " << round;
  }

  long rss_after = -1;
  const bool back = wait_until([&] {
    rss_after = resident_kib(app.process().pid());
    return rss_after > 0 && rss_after <= rss_before + 8 * 1024;
  });
  RecordProperty("rss_before_kib", static_cast<int>(rss_before));
  RecordProperty("rss_peak_kib", static_cast<int>(rss_peak));
  RecordProperty("rss_after_kib", static_cast<int>(rss_after));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers hold freed memory back on purpose: no bound on it here.
  (void)back;
#else
  EXPECT_TRUE(back) << "resident " << rss_before << " KiB before, " << rss_peak << " KiB at most, " << rss_after
                    << " KiB after";
#endif
  EXPECT_TRUE(app.process().running());
  EXPECT_TRUE(app.shows_tabs(1));
}

}  // namespace
}  // namespace tarvox::testing
