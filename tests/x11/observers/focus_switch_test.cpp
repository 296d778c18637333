// Focus moved among three game windows by activation requests and by clicks,
// under each window manager the suite runs, which pass through "no active
// window" between two windows: every switch reported from the window active
// before it, one active window on the bus, and the next hotkey going to the
// tab after the window really active.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "events/bus.hpp"
#include "logging/capture.hpp"
#include "models/config.hpp"
#include "models/hotkey.hpp"
#include "observers/bridge.hpp"
#include "observers/linux.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"
#include "support/running_app.hpp"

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

class FocusSwitchTest : public ::testing::TestWithParam<WindowManager> {
 protected:
  void SetUp() override {
    session_.export_environment();
    set_config(Config{});
    for (const char* name : {"Ana", "Bea", "Cid"})
      clients_.push_back(
          session_.start_client(TT_GAME_CLIENT, {"--title", std::string("Tarvox - ") + name + " (S)", "--size", "300x200"}));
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
    auto app = std::make_unique<RunningApp>(session_, std::map<std::string, std::optional<std::string>>{
                                                          {"TARVOX_TABS_LOG", "info,tarvox_tabs::events=debug,tarvox_tabs::observer=debug"}});
    EXPECT_TRUE(app->up()) << app->out();
    EXPECT_TRUE(app->shows_tabs(clients_.size())) << app->out();
    EXPECT_TRUE(wait_until([&] { return testing::count_of(app->out(), "New subscriber added to bus") == 1; }))
        << app->out();
    // The window manager may focus the bar once it maps: let that happen first.
    wait_until([&] { return session_.active_window() == app->window(); }, 2s);
    return app;
  }

  // The focus changes the program's bar received, in order: each must come
  // from the window the one before it went to. A switch of the program's
  // own is reported twice, by the switch and by the observer, alike.
  static void expect_each_from_the_one_before(const std::string& out) {
    constexpr std::string_view kFrom = "Window event received: FocusChanged { previous_id: ", kTo = "current_id: ";
    std::optional<std::pair<std::string, std::string>> last;
    std::size_t n = 0;
    for (auto at = out.find(kFrom); at != std::string::npos; at = out.find(kFrom, at + 1), ++n) {
      const auto from = at + kFrom.size();
      const auto to = out.find(kTo, from) + kTo.size();
      std::pair change{out.substr(from, out.find(',', from) - from), out.substr(to, out.find(',', to) - to)};
      if (last && change != *last) {
        EXPECT_EQ(change.first, "Some(" + last->second + ")") << "focus change " << n;
      }
      last = std::move(change);
    }
    EXPECT_GT(n, 0u);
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
  logging::LogCapture logs;
  // Shared with the observer thread, which a failed assertion leaves running.
  struct Activations {
    std::mutex mutex;
    std::vector<WindowActivated> list;
  };
  auto activations = std::make_shared<Activations>();
  auto observer = std::make_unique<LinuxObserver>();
  observer->register_callback([activations](ObserverEvent e) {
    std::lock_guard lock(activations->mutex);
    if (auto* activated = std::get_if<WindowActivated>(&e)) activations->list.push_back(*activated);
  });
  const auto reported = [activations] {
    std::lock_guard lock(activations->mutex);
    return activations->list;
  };

  auto bus = WindowEventBus::create();
  auto bridge = ObserverBridge::create(bus, std::move(observer));
  ASSERT_TRUE(bridge);
  // The bridge's task runs here until the end of the test, however it ends.
  struct Runtime {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
    std::thread runner{[this] { context.run(); }};
    ~Runtime() {
      context.stop();
      runner.join();
    }
  } runtime;
  ASSERT_TRUE((*bridge)->start(runtime.context.get_executor()));
  ASSERT_TRUE(wait_until([&] { return logs.contains("Linux X11 observer started"); }));
  ASSERT_TRUE(wait_until([&] { return bus->get_all_windows().size() == clients_.size(); }));

  // The first switch comes from the window active now: a game window, or
  // the bar, which is none.
  const FakeClient* current = active_client();
  const std::optional<std::uint32_t> first_active =
      current ? std::optional(pid_of(*current)) : std::optional<std::uint32_t>();
  for (int i = 0; i < kSwitches; ++i) {
    const auto at = current ? static_cast<std::size_t>(current - clients_.data()) : 0;
    const FakeClient& target = clients_[(at + 1 + static_cast<std::size_t>(i / 2 % 2)) % clients_.size()];
    const std::size_t before = reported().size();
    switch_to(target, i);
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == target.window(); })) << "switch " << i;
    ASSERT_TRUE(wait_until([&] {
      auto all = reported();
      return std::any_of(all.begin() + static_cast<long>(before), all.end(),
                         [&](const WindowActivated& a) { return a.window_id == pid_of(target); });
    })) << "switch " << i << " was not reported";
    ASSERT_TRUE(wait_until([&] {
      auto windows = bus->get_all_windows();
      return std::any_of(windows.begin(), windows.end(),
                         [&](const TabInstance& t) { return t.id == pid_of(target) && t.active; });
    })) << "switch " << i;
    auto windows = bus->get_all_windows();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](const TabInstance& t) { return t.active; }), 1)
        << "switch " << i << " (" << (i % 2 == 0 ? "activation request" : "click") << ")";
    current = &target;
  }

  // Each switch names the window of the one before it.
  std::optional<std::uint32_t> previous = first_active;
  const auto all = reported();
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kSwitches));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].previous_window_id, previous) << "report " << i;
    previous = all[i].window_id;
  }

  expect_each_from_the_one_before(app->out());

  ASSERT_TRUE((*bridge)->stop());
  EXPECT_TRUE(wait_until([&] { return logs.contains("Linux X11 observer stopped"); }));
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
        << "round " << i << ": the hotkey went elsewhere\n" << app.out();
    ASSERT_TRUE(reached_bus(next, before)) << "round " << i << "\n" << app.out();
  }
  expect_each_from_the_one_before(app.out());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FocusSwitchTest, ::testing::Values(WindowManager::Openbox, WindowManager::Fluxbox),
                         [](const auto& info) { return std::string(testing::window_manager_name(info.param)); });

}  // namespace
}  // namespace tarvox
