// Focus moved among three game windows by activation requests and by clicks,
// under each window manager the suite runs, which pass through "no active
// window" between two windows, and through an ordinary window a player
// visits between two games: every switch reported from the game window
// active before it, one active window on the bus and one amber tab on the
// bar, and the next hotkey going to the tab after the window really active.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "events/bus.hpp"
#include "models/config.hpp"
#include "models/hotkey.hpp"
#include "observers/bridge.hpp"
#include "observers/linux.hpp"
#include "support/log_capture.hpp"
#include "support/running_app.hpp"
#include "support/screenshot.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"

namespace tarvox::testing {
// The window manager by name in test output.
inline void PrintTo(WindowManager manager, std::ostream* os) { *os << window_manager_name(manager); }
}  // namespace tarvox::testing

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using observer::WindowActivated;
using testing::FakeClient;
using testing::RunningApp;
using testing::wait_until;
using testing::WindowManager;
using testing::XSession;

constexpr int kSwitches = 40;
constexpr int kHotkeyRounds = 20;

std::uint32_t pid_of(const FakeClient& c) { return static_cast<std::uint32_t>(c.pid()); }

// The program's own observer and bridge feeding a bus of the test's: what the
// observer reports, and what the bus then holds.
class ObservedBus {
 public:
  ObservedBus() {
    auto observer = std::make_unique<LinuxObserver>();
    observer->register_callback([activations = activations_](ObserverEvent e) {
      std::lock_guard lock(activations->mutex);
      if (auto* activated = std::get_if<WindowActivated>(&e)) activations->list.push_back(*activated);
    });
    auto bridge = ObserverBridge::create(bus_, std::move(observer));
    if (bridge) bridge_ = std::move(*bridge);
  }
  ~ObservedBus() {
    if (bridge_) (void)bridge_->stop();
  }

  // Starts the bridge; true once the observer has listed `windows` windows.
  bool start(std::size_t windows) {
    if (!bridge_ || !bridge_->start(runtime_.context.get_executor())) return false;
    return wait_until([&] { return logs_.contains("Linux X11 observer started"); }) &&
           wait_until([&] { return bus_->get_all_windows().size() == windows; });
  }
  bool stop() {
    return bridge_->stop() && wait_until([&] { return logs_.contains("Linux X11 observer stopped"); });
  }

  std::vector<WindowActivated> reported() const {
    std::lock_guard lock(activations_->mutex);
    return activations_->list;
  }
  // Waits for the first activation of `pid` after the first `before` reports.
  std::optional<WindowActivated> activation_of(std::uint32_t pid, std::size_t before) const {
    std::optional<WindowActivated> found;
    wait_until([&] {
      auto all = reported();
      for (std::size_t i = before; i < all.size() && !found; ++i)
        if (all[i].window_id == pid) found = all[i];
      return found.has_value();
    });
    return found;
  }
  // Waits until the bus holds `pid` active; then the ids it holds active.
  std::vector<std::uint32_t> active_once(std::uint32_t pid) const {
    const auto active_ids = [&] {
      std::vector<std::uint32_t> ids;
      for (const auto& t : bus_->get_all_windows())
        if (t.active) ids.push_back(t.id);
      return ids;
    };
    wait_until([&] { return std::ranges::count(active_ids(), pid) == 1; });
    return active_ids();
  }
  const std::shared_ptr<WindowEventBus>& bus() const { return bus_; }

 private:
  // Shared with the observer thread, which a failed assertion leaves running.
  struct Activations {
    std::mutex mutex;
    std::vector<WindowActivated> list;
  };
  logging::LogCapture logs_;
  std::shared_ptr<Activations> activations_ = std::make_shared<Activations>();
  std::shared_ptr<WindowEventBus> bus_ = WindowEventBus::create();
  std::unique_ptr<ObserverBridge> bridge_;
  // The bridge's task runs here until the end of the test, however it ends.
  struct Runtime {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
    std::thread runner{[this] { context.run(); }};
    ~Runtime() {
      context.stop();
      runner.join();
    }
  } runtime_;
};

class FocusSwitchTest : public ::testing::TestWithParam<WindowManager> {
 protected:
  void SetUp() override {
    session_.export_environment();
    set_config(Config{});
    for (const char* name : {"Ana", "Bea", "Cid"})
      clients_.push_back(session_.start_client(
          TT_GAME_CLIENT, {"--title", std::string("Tarvox - ") + name + " (S)", "--size", "300x200"}));
  }

  // Moves the focus to `target` the way the switch number `i` asks: by a
  // pager's activation request, or by a click on the window.
  void switch_to(const FakeClient& target, int i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(xdotool({"windowactivate", std::to_string(target.window())}));
      return;
    }
    auto g = session_.window_geometry(target.window());
    ASSERT_TRUE(g);
    const int x = g->x + static_cast<int>(g->width / 2), y = g->y + static_cast<int>(g->height * 3 / 4);
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}));
  }

  const FakeClient* active_client() const {
    auto active = session_.active_window();
    for (const auto& c : clients_)
      if (active == c.window()) return &c;
    return nullptr;
  }

  // The real program beside the test: its bar redraws on every switch, as
  // on a user's desktop, which is when the window manager's gap between two
  // active windows grows long enough to be listed.
  std::unique_ptr<RunningApp> start_app() {
    auto app = std::make_unique<RunningApp>(
        session_, std::map<std::string, std::optional<std::string>>{
                      {"TARVOX_TABS_LOG", "info,tarvox_tabs::events=debug,tarvox_tabs::observer=debug"}});
    EXPECT_TRUE(app->up()) << app->out();
    EXPECT_TRUE(app->shows_tabs(clients_.size())) << app->out();
    EXPECT_TRUE(wait_until([&] { return testing::count_of(app->out(), "New subscriber added to bus") == 1; }))
        << app->out();
    // The window manager may focus the bar once it maps: let that happen first.
    wait_until([&] { return session_.active_window() == app->window(); }, 2s);
    return app;
  }

  // The focus changes the program's bar received in `out`, in order:
  // (previous id, current id) as logged, "Some(7)" and "7".
  static std::vector<std::pair<std::string, std::string>> focus_changes(std::string_view out) {
    constexpr std::string_view kFrom = "Window event received: FocusChanged { previous_id: ", kTo = "current_id: ";
    std::vector<std::pair<std::string, std::string>> changes;
    for (auto at = out.find(kFrom); at != std::string::npos; at = out.find(kFrom, at + 1)) {
      const auto from = at + kFrom.size();
      const auto to = out.find(kTo, from) + kTo.size();
      changes.emplace_back(out.substr(from, out.find(',', from) - from), out.substr(to, out.find(',', to) - to));
    }
    return changes;
  }

  // The window of the last activation the program's observer reported.
  static std::string last_observed_activation(std::string_view out) {
    constexpr std::string_view kSeen = "Actor processing event: WindowActivated { window_id: ";
    const auto at = out.rfind(kSeen);
    if (at == std::string_view::npos) return {};
    const auto from = at + kSeen.size();
    return std::string(out.substr(from, out.find(',', from) - from));
  }

  // Each focus change the bar received, after the first, comes from a game
  // window: none from "no window". Which one it names is the last game
  // window the program's observer saw active, which may be older than the
  // bar's last change when a switch of the program's own went by unseen.
  static void expect_none_from_no_window(const std::string& out) {
    const auto changes = focus_changes(out);
    for (std::size_t n = 1; n < changes.size(); ++n)
      EXPECT_TRUE(changes[n].first.starts_with("Some(")) << "focus change " << n << " to " << changes[n].second;
    EXPECT_FALSE(changes.empty());
  }

  // The game clients in tab order: by process id, nothing configured.
  std::vector<const FakeClient*> tab_order() const {
    std::vector<const FakeClient*> order;
    for (const auto& c : clients_) order.push_back(&c);
    std::ranges::sort(order, {}, [](const FakeClient* c) { return c->pid(); });
    return order;
  }

  // The tabs the bar draws with the active window's amber border, waited
  // for until they are `expected` (10 s at the most).
  std::vector<std::size_t> amber_tabs(const RunningApp& app, std::size_t tabs,
                                      const std::vector<std::size_t>& expected) const {
    std::vector<std::size_t> seen;
    wait_until([&] {
      const auto g = app.geometry();
      const auto shot = testing::Screenshot::take(session_);
      if (!g || !shot) return false;
      seen.clear();
      for (std::size_t i = 0; i < tabs; ++i)
        if (shot->at(g->x + static_cast<int>(testing::kTabWidth * i), g->y + 17) == testing::kAmber) seen.push_back(i);
      return seen == expected;
    });
    return seen;
  }

  bool xdotool(std::vector<std::string> args) const {
    testing::SpawnOptions options;
    options.argv = {"xdotool"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return session_.spawn(std::move(options)).wait(10s) == 0;
  }

  XSession session_{XSession::Options{.manager = GetParam()}};
  std::vector<FakeClient> clients_;
};

// Every WindowActivated the observer reports while the focus moves among the
// game windows, and what the bus then holds.
TEST_P(FocusSwitchTest, EverySwitchIsReportedFromTheWindowActiveBeforeAndTheBusHoldsOneActive) {
  auto app = start_app();
  if (HasFailure()) return;
  ObservedBus observed;
  ASSERT_TRUE(observed.start(clients_.size()));

  // The first switch comes from the window active now: a game window, or
  // the bar, which is none.
  const FakeClient* current = active_client();
  const std::optional<std::uint32_t> first_active =
      current ? std::optional(pid_of(*current)) : std::optional<std::uint32_t>();
  for (int i = 0; i < kSwitches; ++i) {
    const auto at = current ? static_cast<std::size_t>(current - clients_.data()) : 0;
    const FakeClient& target = clients_[(at + 1 + static_cast<std::size_t>(i / 2 % 2)) % clients_.size()];
    const std::size_t before = observed.reported().size();
    switch_to(target, i);
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == target.window(); })) << "switch " << i;
    ASSERT_TRUE(observed.activation_of(pid_of(target), before)) << "switch " << i << " was not reported";
    EXPECT_EQ(observed.active_once(pid_of(target)), std::vector{pid_of(target)})
        << "switch " << i << " (" << (i % 2 == 0 ? "activation request" : "click") << ")";
    current = &target;
  }

  // Each switch names the window of the one before it. A window reported
  // again after a change that ended where it began comes from itself.
  std::optional<std::uint32_t> previous = first_active;
  const auto all = observed.reported();
  EXPECT_EQ(std::ranges::count_if(all, [](const WindowActivated& a) { return a.previous_window_id != a.window_id; }),
            kSwitches);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].previous_window_id, previous) << "report " << i;
    previous = all[i].window_id;
  }

  expect_none_from_no_window(app->out());
  EXPECT_TRUE(observed.stop());
}

// A player visits an ordinary window (a chat, a browser) between two games:
// the switch back is reported from the game window left, the bar draws one
// active tab, and the next-window hotkey goes on from the window really
// active. The rounds take every pair of games, in and against tab order.
TEST_P(FocusSwitchTest, AVisitToAnOrdinaryWindowLeavesTheGameWindowLeftAsThePrevious) {
  const FakeClient chat = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Chat", "--size", "300x200"});
  auto started = start_app();
  if (HasFailure()) return;
  RunningApp& app = *started;
  ObservedBus observed;
  ASSERT_TRUE(observed.start(clients_.size()));
  const auto order = tab_order();

  int step = 0;
  for (const auto& [from, to] : {std::pair{0u, 2u}, {2u, 1u}, {1u, 0u}, {0u, 1u}, {2u, 0u}, {1u, 2u}}) {
    const FakeClient& left = *order[from];
    const FakeClient& back = *order[to];
    SCOPED_TRACE("from tab " + std::to_string(from) + " through the chat to tab " + std::to_string(to));
    switch_to(left, step++);
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == left.window(); }));
    ASSERT_EQ(observed.active_once(pid_of(left)), std::vector{pid_of(left)});
    // The program's observer has seen it too, as a hand waits for the bar.
    ASSERT_TRUE(wait_until([&] { return last_observed_activation(app.out()) == std::to_string(pid_of(left)); }))
        << app.out();
    switch_to(chat, step++);
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == chat.window(); }));

    const std::size_t before = observed.reported().size();
    const std::size_t logged_before = app.out().size();
    switch_to(back, step++);
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == back.window(); }));
    const auto activation = observed.activation_of(pid_of(back), before);
    ASSERT_TRUE(activation) << "not reported";
    EXPECT_EQ(activation->previous_window_id, pid_of(left));
    EXPECT_EQ(observed.active_once(pid_of(back)), std::vector{pid_of(back)});

    // The bar got the same one switch, and draws one active tab. Around it
    // may come either window again, from itself, where a change of the
    // active window ended on it.
    const auto again = [](const FakeClient& c) {
      return std::pair("Some(" + std::to_string(pid_of(c)) + ")", std::to_string(pid_of(c)));
    };
    const std::pair report{again(left).first, again(back).second};
    ASSERT_TRUE(wait_until([&] {
      return std::ranges::count(focus_changes(std::string_view(app.out()).substr(logged_before)), report) > 0;
    })) << app.out();
    EXPECT_EQ(amber_tabs(app, order.size(), {to}), std::vector<std::size_t>{to});
    const auto changes = focus_changes(std::string_view(app.out()).substr(logged_before));
    EXPECT_EQ(std::ranges::count(changes, report), 1) << app.out();
    for (const auto& change : changes)
      EXPECT_TRUE(change == report || change == again(left) || change == again(back)) << app.out();

    const FakeClient& next = *order[(to + 1) % order.size()];
    std::this_thread::sleep_for(kRepeatInterval + 20ms);  // presses closer than this are one
    ASSERT_TRUE(app.xdotool({"key", "alt+shift+1"}));
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == next.window(); })) << "the hotkey went elsewhere\n"
                                                                                       << app.out();
  }
}

// The game window left closes while the player is in another window: the
// next switch to a game window comes from none, and its tab is the only
// active one.
TEST_P(FocusSwitchTest, AGameWindowThatClosedWhileAnotherWindowHadTheFocusIsNoPrevious) {
  const FakeClient chat = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Chat", "--size", "300x200"});
  auto started = start_app();
  if (HasFailure()) return;
  RunningApp& app = *started;
  ObservedBus observed;
  ASSERT_TRUE(observed.start(clients_.size()));
  const auto order = tab_order();
  FakeClient& left = *std::ranges::find(clients_, order[0]->pid(), &FakeClient::pid);
  const FakeClient& back = *order[2];

  switch_to(left, 0);
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == left.window(); }));
  ASSERT_EQ(observed.active_once(pid_of(left)), std::vector{pid_of(left)});
  switch_to(chat, 1);
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == chat.window(); }));
  ASSERT_TRUE(left.quit());
  ASSERT_TRUE(wait_until([&] { return observed.bus()->get_all_windows().size() == 2; }));
  ASSERT_TRUE(app.shows_tabs(2));

  const std::size_t before = observed.reported().size();
  switch_to(back, 2);
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == back.window(); }));
  const auto activation = observed.activation_of(pid_of(back), before);
  ASSERT_TRUE(activation) << "not reported";
  EXPECT_EQ(activation->previous_window_id, std::nullopt);
  EXPECT_EQ(observed.active_once(pid_of(back)), std::vector{pid_of(back)});
  EXPECT_EQ(amber_tabs(app, 2, {1}), std::vector<std::size_t>{1});
}

// The real program: after each switch made outside it, the next-window
// hotkey goes to the tab after the window really active, in tab order (by
// process id, nothing configured).
TEST_P(FocusSwitchTest, TheHotkeyAfterASwitchGoesToTheTabAfterTheWindowReallyActive) {
  auto started = start_app();
  if (HasFailure()) return;
  RunningApp& app = *started;

  std::vector<const FakeClient*> order;
  for (const auto& c : clients_) order.push_back(&c);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->pid() < b->pid(); });
  const auto position = [&](const FakeClient& c) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), &c) - order.begin());
  };
  // The bar logs every bus event: a change is in the registry once it has.
  const auto reached_bus = [&](const FakeClient& c, std::size_t reports_before) {
    const std::string reported = "current_id: " + std::to_string(pid_of(c));
    return wait_until([&] { return testing::count_of(app.out(), reported) > reports_before; });
  };
  const auto reports = [&](const FakeClient& c) {
    return testing::count_of(app.out(), "current_id: " + std::to_string(pid_of(c)));
  };

  for (int i = 0; i < kHotkeyRounds; ++i) {
    const FakeClient* current = active_client();
    const std::size_t at = current ? position(*current) : 0;
    const FakeClient& target = *order[(at + 1 + static_cast<std::size_t>(i % 2)) % order.size()];
    std::size_t before = reports(target);
    switch_to(target, i);
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == target.window(); })) << "round " << i;
    ASSERT_TRUE(reached_bus(target, before)) << "round " << i << "\n" << app.out();

    const FakeClient& next = *order[(position(target) + 1) % order.size()];
    before = reports(next);
    // Presses of one combination closer than the interval are taken as one;
    // the last was taken before its switch showed, so the gap only grows.
    std::this_thread::sleep_for(kRepeatInterval + 20ms);
    ASSERT_TRUE(app.xdotool({"key", "alt+shift+1"}));
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == next.window(); }))
        << "round " << i << ": the hotkey went elsewhere\n"
        << app.out();
    ASSERT_TRUE(reached_bus(next, before)) << "round " << i << "\n" << app.out();
  }
  expect_none_from_no_window(app.out());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FocusSwitchTest,
                         ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox),
                         [](const auto& info) { return std::string(testing::window_manager_name(info.param)); });

}  // namespace
}  // namespace tarvox
