// LinuxObserver against Xvfb + openbox with fake game clients: the events of
// window changes, what does not cause a listing, waiting and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <semaphore>
#include <thread>

#include "models/config.hpp"
#include "observers/linux.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"
#include "system/linux.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using observer::WindowActivated;
using observer::WindowCreated;
using observer::WindowDestroyed;
using testing::FakeClient;
using testing::wait_until;
using testing::XSession;

std::uint32_t pid_of(const FakeClient& c) { return static_cast<std::uint32_t>(c.pid()); }

// Collects events from the observer thread.
class Recorder {
 public:
  ObserverCallback callback() {
    return [state = state_](ObserverEvent e) {
      std::lock_guard lock(state->mutex);
      if (state->on_event) state->on_event(e);
      state->events.push_back(std::move(e));
    };
  }
  std::vector<ObserverEvent> events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  bool has(const ObserverEvent& wanted, std::chrono::milliseconds timeout = 10s) const {
    return wait_until([&] { return count(wanted) > 0; }, timeout);
  }
  // Events equal to `wanted` whatever their timestamp.
  std::size_t count(const ObserverEvent& wanted) const {
    auto events = this->events();
    return static_cast<std::size_t>(
        std::count_if(events.begin(), events.end(), [&](const ObserverEvent& e) { return same(e, wanted); }));
  }
  void on_event(std::function<void(const ObserverEvent&)> f) {
    std::lock_guard lock(state_->mutex);
    state_->on_event = std::move(f);
  }

  static bool same(ObserverEvent a, ObserverEvent b) {
    std::visit([](auto& x) { x.timestamp = 0; }, a);
    std::visit([](auto& x) { x.timestamp = 0; }, b);
    return a == b;
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<ObserverEvent> events;
    std::function<void(const ObserverEvent&)> on_event;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class LinuxObserverX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.export_environment();
    set_config(Config{});
    observer_.register_callback(recorder_.callback());
  }
  void TearDown() override {
    // The thread logs into the capture: let it end first.
    observer_.stop_observing();
    if (started_) {
      EXPECT_TRUE(wait_until([&] { return logs_.contains("Linux X11 observer stopped"); }));
    }
    if (HasFailure()) {
      for (const auto& e : recorder_.events()) ADD_FAILURE() << "event: " << debug_text(e);
    }
  }

  void start() {
    ASSERT_TRUE(observer_.start_observing());
    started_ = true;
    ASSERT_TRUE(wait_until([&] { return logs_.contains("Linux X11 observer started"); }));
  }
  bool seen_active(const FakeClient& c) {
    return wait_until([&] {
      auto entry = observer_.get_window(pid_of(c));
      return entry && *entry && (*entry)->active;
    });
  }
  std::size_t skips() const {
    std::size_t n = 0;
    for (const auto& e : logs_.events()) n += e.message.starts_with("Skipping window pid=") ? 1 : 0;
    return n;
  }
  void set_root_property(std::string_view name, xcb_atom_t type, std::uint32_t value) {
    xcb_change_property(session_.connection(), XCB_PROP_MODE_REPLACE, session_.root(), session_.atom(name), type, 32, 1,
                        &value);
    xcb_flush(session_.connection());
  }

  logging::LogCapture logs_;
  XSession session_;
  Recorder recorder_;
  LinuxObserver observer_;
  LinuxSystem system_;
  bool started_ = false;
};

TEST_F(LinuxObserverX11Test, ReportsTheFirstListingThenCreatedActivatedAndDestroyed) {
  FakeClient a = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ana (S)"});
  FakeClient b = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Bea (S)"});
  start();

  // The first listing: one WindowCreated per window, in listing order, with
  // one timestamp, before the start line and without DEBUG lines.
  auto first = recorder_.events();
  ASSERT_EQ(first.size(), 2u);
  const std::pair<std::uint32_t, std::uint32_t> ordered{std::min(pid_of(a), pid_of(b)), std::max(pid_of(a), pid_of(b))};
  const auto& c0 = std::get<WindowCreated>(first[0]);
  const auto& c1 = std::get<WindowCreated>(first[1]);
  EXPECT_EQ(c0.window_id, ordered.first);
  EXPECT_EQ(c1.window_id, ordered.second);
  EXPECT_EQ(c0.process_id, c0.window_id);
  EXPECT_EQ(c0.timestamp, c1.timestamp);
  EXPECT_EQ(c0.title, c0.window_id == pid_of(a) ? "Tarvox - Ana (S)" : "Tarvox - Bea (S)");
  EXPECT_FALSE(logs_.contains(fmt::format("WindowCreated pid={}", pid_of(a))));
  ASSERT_EQ(observer_.get_windows()->size(), 2u);

  // A new game window.
  FakeClient c = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Cid (S)"});
  ASSERT_TRUE(recorder_.has(WindowCreated{pid_of(c), "Tarvox - Cid (S)", pid_of(c), 0}));
  auto created_line = logs_.find(fmt::format("WindowCreated pid={}", pid_of(c)));
  ASSERT_EQ(created_line.size(), 1u);
  EXPECT_EQ(created_line[0].level, logging::Level::Debug);
  EXPECT_EQ(created_line[0].target, "tarvox_tabs::observer");

  // A real activation through the window manager, from the new window that
  // it focused. openbox passes through "no active window" on the way, which
  // is no state of the desktop: the switch comes from that window.
  ASSERT_TRUE(seen_active(c));
  system_.show_window(pid_of(a));
  ASSERT_TRUE(recorder_.has(WindowActivated{pid_of(a), pid_of(c), 0}));

  // Game window to game window, set on the root directly: the previous id.
  ASSERT_TRUE(seen_active(a));
  set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, c.window());
  ASSERT_TRUE(recorder_.has(WindowActivated{pid_of(c), pid_of(a), 0}));

  // To a non-game window: no event; from there to a game window: the game
  // window left is the previous one.
  const auto activations = [&] {
    auto events = recorder_.events();
    return std::count_if(events.begin(), events.end(),
                         [](const ObserverEvent& e) { return std::holds_alternative<WindowActivated>(e); });
  };
  const auto activations_before = activations();
  FakeClient plain = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Other"});
  ASSERT_TRUE(wait_until([&] {
    auto all = observer_.get_windows();
    return std::none_of(all->begin(), all->end(), [](const TabInstance& t) { return t.active; });
  }));
  EXPECT_EQ(activations(), activations_before);
  set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, b.window());
  ASSERT_TRUE(recorder_.has(WindowActivated{pid_of(b), pid_of(c), 0}));

  // A game window that goes.
  ASSERT_TRUE(c.quit());
  ASSERT_TRUE(recorder_.has(WindowDestroyed{pid_of(c), 0}));
  EXPECT_TRUE(logs_.contains(fmt::format("WindowDestroyed pid={}", pid_of(c))));
  EXPECT_TRUE(wait_until([&] { return !observer_.get_window(pid_of(c))->has_value(); }));
  EXPECT_EQ(recorder_.count(WindowCreated{pid_of(c), "Tarvox - Cid (S)", pid_of(c), 0}), 1u);
}

TEST_F(LinuxObserverX11Test, OnlyTheTwoWatchedPropertiesCauseAListing) {
  FakeClient a = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ana (S)"});
  FakeClient plain = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Other"});
  FakeClient b = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Bea (S)"});
  start();
  ASSERT_TRUE(seen_active(b));

  // Each listing skips the non-game window with one DEBUG line; count them
  // when the marker below is reported.
  std::atomic<std::size_t> skips_at_marker{0};
  recorder_.on_event([&](const ObserverEvent& e) {
    if (std::holds_alternative<WindowActivated>(e)) skips_at_marker = skips();
  });
  const std::size_t before = skips();

  // Other root properties, and substructure notifications from a window that
  // the window manager does not manage.
  for (std::uint32_t i = 0; i < 5; ++i) set_root_property("_TT_UNRELATED", XCB_ATOM_CARDINAL, i);
  xcb_connection_t* conn = session_.connection();
  const xcb_window_t popup = xcb_generate_id(conn);
  const std::uint32_t override_redirect = 1;
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, popup, session_.root(), 5, 5, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &override_redirect);
  xcb_map_window(conn, popup);
  const std::uint32_t moved[] = {40, 40};
  xcb_configure_window(conn, popup, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, moved);
  xcb_destroy_window(conn, popup);

  // The marker: the active-window property names the first game window.
  set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, a.window());
  ASSERT_TRUE(recorder_.has(WindowActivated{pid_of(a), pid_of(b), 0}));
  EXPECT_EQ(skips_at_marker.load(), before + 1) << "a listing came from an unwatched change";
}

// A window manager answers one switch with a burst of changes. Those already
// queued when a listing starts are covered by it, so a burst costs one
// listing, not one per change; and nothing waits for the server to go quiet,
// so a stream that never pauses is reported while it lasts.
TEST_F(LinuxObserverX11Test, AQueuedBurstIsListedOnceAndAStreamIsReportedWhileItLasts) {
  FakeClient a = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ana (S)"});
  FakeClient plain = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Other"});
  FakeClient b = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Bea (S)"});
  start();
  ASSERT_TRUE(seen_active(b));

  // The observer is held in its report of one change while a burst of 100
  // more is queued behind it, ending on the first game window.
  std::binary_semaphore held{0}, released{0};
  std::atomic<bool> hold{true};
  recorder_.on_event([&](const ObserverEvent& e) {
    if (std::holds_alternative<WindowActivated>(e) && hold.exchange(false)) {
      held.release();
      released.acquire();
    }
  });
  set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, a.window());
  ASSERT_TRUE(held.try_acquire_for(testing::scaled(10s)));
  constexpr int kBurst = 100;
  for (int i = 1; i <= kBurst; ++i) {
    const std::uint32_t window = (i % 2 == 0 ? a : b).window();
    xcb_change_property(session_.connection(), XCB_PROP_MODE_REPLACE, session_.root(),
                        session_.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &window);
  }
  // Once the server answers, it has sent every notification of the burst.
  free(xcb_get_input_focus_reply(session_.connection(), xcb_get_input_focus(session_.connection()), nullptr));
  const std::size_t before = skips();  // one per listing: the plain window
  released.release();
  ASSERT_TRUE(wait_until([&] {
    auto entry = observer_.get_window(pid_of(a));
    return skips() > before && entry && *entry && (*entry)->active;
  }));
  // One listing; two where the server's writes of the burst straddled the first.
  EXPECT_LE(skips() - before, 2u) << "listed once per change of the burst";

  const auto wall_ms = [] {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  };
  const std::uint64_t began = wall_ms();
  const auto until = std::chrono::steady_clock::now() + 1s;
  for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
    set_root_property("_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, (i % 2 == 0 ? b : a).window());
    std::this_thread::sleep_for(500us);
  }

  std::optional<std::uint64_t> first;
  for (const auto& e : recorder_.events()) {
    if (const auto* activated = std::get_if<WindowActivated>(&e); activated && activated->timestamp >= began) {
      first = activated->timestamp;
      break;
    }
  }
  ASSERT_TRUE(first) << "nothing was reported during the stream";
  EXPECT_LT(*first, began + 500) << "the first change waited for the stream to end";
}

// Voluntary context switches of the observer thread: each wake-up adds one.
std::optional<long> observer_wakeups() {
  namespace fs = std::filesystem;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != "linux-observer") continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(line.find(':') + 1));
    }
  }
  return std::nullopt;
}

TEST_F(LinuxObserverX11Test, IdleThreadSleepsUntilWorkAndStopsWithoutBeingJoined) {
  FakeClient a = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ana (S)"});
  start();
  EXPECT_TRUE(observer_.is_observing());
  auto again = observer_.start_observing();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "Observer already initialized");

  // Idle: a loop that sleeps and polls would wake about every 50 ms.
  auto idle_start = observer_wakeups();
  ASSERT_TRUE(idle_start) << "no thread named linux-observer";
  std::this_thread::sleep_for(500ms);
  auto idle_end = observer_wakeups();
  ASSERT_TRUE(idle_end);
  EXPECT_LE(*idle_end - *idle_start, 2) << "the observer woke while nothing happened";

  ASSERT_TRUE(observer_.stop_observing());
  EXPECT_FALSE(observer_.is_observing());
  EXPECT_TRUE(wait_until([&] { return logs_.contains("Linux X11 observer stopped"); }, 5s));
  EXPECT_TRUE(wait_until([&] { return !observer_wakeups().has_value(); }, 5s)) << "the thread did not end";
}

TEST_F(LinuxObserverX11Test, BrokenConnectionEndsTheThread) {
  FakeClient a = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ana (S)"});
  start();
  session_.kill_server();
  ASSERT_TRUE(wait_until([&] { return logs_.contains("Linux X11 observer stopped"); }, 10s));
  auto warned = logs_.find("X11 connection error");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, logging::Level::Warn);
  EXPECT_TRUE(wait_until([&] { return !observer_wakeups().has_value(); }, 5s)) << "the thread did not end";
}

}  // namespace
}  // namespace tarvox
