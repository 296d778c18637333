// Load: 200 game clients opened and closed in bursts of 50 under the running
// program. After each burst the bar shows exactly the live clients within
// 3 s, and at the end the program's resident memory is back near where it
// started.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kBursts = 4;
constexpr int kBurstSize = 50;
constexpr auto kSettle = 3s;

// The windows the program's registry holds, as its log tells them: those
// stored minus those removed.
std::set<std::uint32_t> registry_from_log(const std::string& out) {
  static const std::regex event(R"((Stored window in bus|Removed from bus): ID (\d+))");
  std::set<std::uint32_t> ids;
  for (std::sregex_iterator it(out.begin(), out.end(), event), end; it != end; ++it) {
    const auto id = static_cast<std::uint32_t>(std::stoul((*it)[2].str()));
    if ((*it)[1].str() == "Stored window in bus")
      ids.insert(id);
    else
      ids.erase(id);
  }
  return ids;
}

// A burst of clients started at once, without waiting for each.
class Burst {
 public:
  Burst(const XSession& session, int size) : session_(session) {
    for (int i = 0; i < size; ++i) {
      SpawnOptions options;
      options.argv = {TT_GAME_CLIENT, "--title", "Tarvox", "--size", "40x30"};
      options.stdin_pipe = true;
      clients_.push_back(session.spawn(std::move(options)));
    }
  }
  // Every client is mapped and listed by the window manager.
  bool open(std::chrono::milliseconds timeout) {
    return wait_until(
        [&] {
          auto listed = session_.client_list_stacking();
          std::set<xcb_window_t> managed(listed.begin(), listed.end());
          return std::ranges::all_of(clients_, [&](Process& p) {
            const std::string out = p.stdout_text();
            const auto at = out.find("ready ");
            return at != std::string::npos && out.find('\n', at) != std::string::npos &&
                   managed.contains(static_cast<xcb_window_t>(std::strtoul(out.c_str() + at + 6, nullptr, 10)));
          });
        },
        timeout);
  }
  // Asks every client to quit at once; true when all have ended.
  bool close(std::chrono::milliseconds timeout) {
    for (auto& p : clients_) p.write_stdin("quit\n");
    return std::ranges::all_of(clients_, [&](Process& p) { return p.wait(timeout).has_value(); });
  }
  std::set<std::uint32_t> pids() const {
    std::set<std::uint32_t> out;
    for (const auto& p : clients_) out.insert(static_cast<std::uint32_t>(p.pid()));
    return out;
  }

 private:
  const XSession& session_;
  std::vector<Process> clients_;
};

TEST(ClientChurn, TwoHundredClientsInBurstsOfFiftyLeaveExactlyTheLiveTabsAndNoMemory) {
  XSession session(XSession::Options{.screen = "2048x400x24"});
  // Two clients live through the whole run.
  std::vector<FakeClient> steady;
  for (int i = 0; i < 2; ++i) steady.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox"}));
  std::set<std::uint32_t> base;
  for (const auto& c : steady) base.insert(static_cast<std::uint32_t>(c.pid()));

  RunningApp app(session);
  ASSERT_TRUE(app.up()) << app.out();
  ASSERT_TRUE(app.shows_tabs(2)) << app.out();
  const long rss_before = resident_kib(app.process().pid());
  ASSERT_GT(rss_before, 0);

  // Each burst opens 50 new clients while the previous 50 close.
  std::unique_ptr<Burst> previous;
  for (int round = 0; round <= kBursts; ++round) {
    std::unique_ptr<Burst> next;
    if (round < kBursts) next = std::make_unique<Burst>(session, kBurstSize);
    if (previous) {
      ASSERT_TRUE(previous->close(10s)) << "round " << round;
    }
    if (next) {
      ASSERT_TRUE(next->open(60s)) << "round " << round;
    }
    if (auto ended = app.process().wait(0ms)) {
      const std::string out = app.out();
      FAIL() << "the app ended with status " << *ended << " in round " << round << "\n"
             << out.substr(out.size() > 4000 ? out.size() - 4000 : 0) << app.process().stderr_text();
    }

    std::set<std::uint32_t> live = base;
    if (next) live.merge(next->pids());
    // The bar is as wide as the live clients, and the registry behind it
    // holds exactly them.
    EXPECT_TRUE(app.shows_tabs(live.size(), kSettle)) << "round " << round << ": " << app.geometry()->width;
    EXPECT_TRUE(wait_until([&] { return registry_from_log(app.out()) == live; }, kSettle)) << "round " << round;
    previous = std::move(next);
  }

  ASSERT_TRUE(app.process().running());
  // The last tab's memory is handed back a moment after it closed.
  long rss_after = -1;
  const bool back = wait_until(
      [&] {
        rss_after = resident_kib(app.process().pid());
        return rss_after > 0 && rss_after <= rss_before + 2048;
      },
      kSettle);
  RecordProperty("rss_before_kib", static_cast<int>(rss_before));
  RecordProperty("rss_after_kib", static_cast<int>(rss_after));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers hold freed memory back on purpose (quarantine, shadow):
  // resident size says nothing about our frees in those builds.
  (void)back;
#else
  EXPECT_TRUE(back) << "resident " << rss_before << " KiB before, " << rss_after << " KiB after";
#endif
}

}  // namespace
}  // namespace tarvox::testing
