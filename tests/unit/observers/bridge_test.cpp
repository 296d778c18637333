#include "observers/bridge.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <chrono>
#include <map>
#include <thread>

#include "observers/linux.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;

// Keeps the callbacks and delivers events to them the way an observer thread
// does; any operation can be told to fail from its nth call on.
class FakeObserver : public PlatformObserver {
 public:
  struct Shared {
    std::mutex mutex;
    std::vector<ObserverCallback> callbacks;
    std::map<std::string, int> calls;
    std::map<std::string, std::pair<int, ObserverError>> failures;  // op -> (from call, error)
    bool running = false;
  };

  explicit FakeObserver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::expected<void, ObserverError> initialize() override { return op("initialize"); }
  std::expected<void, ObserverError> start_observing() override {
    if (auto r = op("start_observing"); !r) return r;
    std::lock_guard guard(shared_->mutex);
    if (shared_->running) return std::unexpected(ObserverError::already_initialized());
    shared_->running = true;
    return {};
  }
  std::expected<void, ObserverError> stop_observing() override { return stop("stop_observing"); }
  bool is_observing() const override { return shared_->running; }
  void register_callback(ObserverCallback callback) override {
    std::lock_guard guard(shared_->mutex);
    shared_->callbacks.push_back(std::move(callback));
  }
  std::expected<std::vector<TabInstance>, ObserverError> get_windows() override { return {}; }
  std::expected<std::optional<TabInstance>, ObserverError> get_window(std::uint32_t) override { return std::nullopt; }
  std::expected<void, ObserverError> cleanup() override { return stop("cleanup"); }

 private:
  std::expected<void, ObserverError> op(const std::string& name) {
    std::lock_guard guard(shared_->mutex);
    int call = ++shared_->calls[name];
    if (auto it = shared_->failures.find(name); it != shared_->failures.end() && call >= it->second.first)
      return std::unexpected(it->second.second);
    return {};
  }
  std::expected<void, ObserverError> stop(const std::string& name) {
    if (auto r = op(name); !r) return r;
    std::lock_guard guard(shared_->mutex);
    shared_->running = false;
    return {};
  }

  std::shared_ptr<Shared> shared_;
};

// Delivers to every callback, as the observer thread would.
void emit(FakeObserver::Shared& shared, const ObserverEvent& event) {
  std::lock_guard guard(shared.mutex);
  for (auto& callback : shared.callbacks) callback(event);
}

using testing::wait_until;

struct Rig {
  std::shared_ptr<FakeObserver::Shared> shared = std::make_shared<FakeObserver::Shared>();
  std::shared_ptr<WindowEventBus> bus = WindowEventBus::create();
  std::unique_ptr<ObserverBridge> bridge;

  Rig() {
    auto made = ObserverBridge::create(bus, std::make_unique<FakeObserver>(shared));
    EXPECT_TRUE(made);
    if (made) bridge = std::move(*made);
  }
};

std::vector<WindowEvent> receive(BusReceiver& rx, std::size_t n) {
  std::vector<WindowEvent> got;
  EXPECT_TRUE(wait_until([&] {
    while (auto item = rx.try_recv()) got.push_back(std::get<WindowEvent>(*item));
    return got.size() >= n;
  }));
  for (auto& event : got)  // bus timestamps and change numbers are the bus's own
    std::visit(
        [](auto& e) {
          if constexpr (requires { e.timestamp; }) e.timestamp = 0;
          if constexpr (requires { e.sequence; }) e.sequence = 0;
        },
        event);
  return got;
}

TEST(ObserverBridge, ForwardsObserverEventsToTheBusInOrder) {
  logging::LogCapture logs;
  Rig rig;
  auto rx = std::move(*rig.bus->subscribe());
  asio::io_context context;
  auto work = asio::make_work_guard(context);
  std::thread runner([&] { context.run(); });
  ASSERT_TRUE(rig.bridge->start(context.get_executor()));
  EXPECT_TRUE(logs.contains("Starting Observer Event Bridge"));
  EXPECT_TRUE(logs.contains("Observer Event Bridge started successfully"));

  emit(*rig.shared, observer::WindowCreated{4242, "Tarvox - Alice (S)", 4242, 9});
  emit(*rig.shared, observer::WindowActivated{4242, std::nullopt, 9});
  emit(*rig.shared, observer::WindowTitleChanged{4242, "Tarvox - Alice (S)", "Tarvox - Bob (S)", 9});
  emit(*rig.shared, observer::WindowMinimized{4242, 9});
  emit(*rig.shared, observer::WindowDestroyed{4242, 9});
  auto got = receive(rx, 4);
  EXPECT_EQ(got, (std::vector<WindowEvent>{
                     // not active, even though the observer might list it so
                     events::WindowDetected{{4242, "Tarvox - Alice (S)", false, "Alice"}, 0},
                     events::FocusChanged{std::nullopt, 4242, 0},
                     events::TitleChanged{4242, "Tarvox - Alice (S)", "Tarvox - Bob (S)", 0},
                     events::WindowClosed{4242, 0},
                 }));

  // The lines of one created window, in order, the title kept out of the last.
  std::vector<std::string> lines;
  for (const auto& e : logs.events())
    if (e.target == "tarvox_tabs::observer::bridge" || e.message.starts_with("Stored window"))
      lines.push_back(e.message);
  const std::string created =
      R"x(WindowCreated { window_id: 4242, title: "Tarvox - Alice (S)", process_id: 4242, timestamp: 9 })x";
  auto first = std::find(lines.begin(), lines.end(), "Actor processing event: " + created);
  ASSERT_NE(first, lines.end());
  const std::vector<std::string> expected = {
      "Actor processing event: " + created,
      "Converting observer event: " + created,
      R"x(Actor forwarding converted event: WindowDetected { instance: TabInstance { id: 4242, title: "Tarvox - Alice (S)", active: false, char_name: Some("Alice") }, timestamp: 9 })x",
      "Forwarding WindowDetected for: <redacted> (ID: 4242)",
      "Stored window in bus: ID 4242 - Total: 1",
  };
  ASSERT_GE(lines.end() - first, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(first, first + expected.size()), expected);

  // A minimized window is converted to nothing and reaches no bus operation.
  const std::string minimized = "WindowMinimized { window_id: 4242, timestamp: 9 }";
  auto m = std::find(lines.begin(), lines.end(), "Actor processing event: " + minimized);
  ASSERT_GE(lines.end() - m, 4);
  EXPECT_EQ(std::vector<std::string>(m, m + 3),
            (std::vector<std::string>{"Actor processing event: " + minimized, "Converting observer event: " + minimized,
                                      "WindowMinimized event not forwarded"}));
  EXPECT_EQ(*(m + 3), "Actor processing event: WindowDestroyed { window_id: 4242, timestamp: 9 }");

  context.stop();
  runner.join();
}

// While the task cannot run, the channel fills; the 513th offer is dropped.
TEST(ObserverBridge, DropsWhatDoesNotFitTheChannel) {
  logging::LogCapture logs;
  Rig rig;
  asio::io_context idle;  // never run: the task does not take anything
  ASSERT_TRUE(rig.bridge->start(idle.get_executor()));
  for (std::uint32_t i = 0; i < 513; ++i) emit(*rig.shared, observer::WindowDestroyed{i, 0});
  auto dropped = logs.find("Bridge channel full or closed, dropping event: no available capacity");
  EXPECT_EQ(dropped.size(), 1u);
}

// Runs the task until `pred` holds.
template <class Pred>
bool poll_until(asio::io_context& context, Pred pred) {
  return wait_until([&] {
    context.poll();
    context.restart();
    return pred();
  });
}

std::size_t active_windows(WindowEventBus& bus) {
  auto windows = bus.get_all_windows();
  return static_cast<std::size_t>(std::count_if(windows.begin(), windows.end(), [](auto& w) { return w.active; }));
}

// A listing of more new windows than the channel holds, reported while the
// task cannot take any: what did not fit is reported again once the channel
// is empty, and every window ends up on the bus. Closes and an activation
// lost the same way are made good too.
TEST(ObserverBridge, WhatDidNotFitTheChannelIsReportedAgainOnceItIsEmpty) {
  logging::LogCapture logs;
  Rig rig;
  asio::io_context context;  // run only below: the task takes nothing meanwhile
  ASSERT_TRUE(rig.bridge->start(context.get_executor()));

  std::vector<TabInstance> listing;
  for (std::uint32_t id = 1; id <= 700; ++id) listing.push_back({id, fmt::format("Tarvox - P{} (S)", id), id == 7, {}});
  for (const auto& event : compare_listings({}, listing, 9).events) emit(*rig.shared, event);
  EXPECT_EQ(logs.find("Bridge channel full or closed, dropping event: no available capacity").size(), 188u);

  EXPECT_TRUE(poll_until(context, [&] { return rig.bus->get_all_windows().size() == 700; }))
      << rig.bus->get_all_windows().size() << " windows on the bus";
  auto warned = logs.find("Bridge channel dropped 188 events; reporting every known window again");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, logging::Level::Warn);

  // Now fill the channel with changes of known windows, then a close and an
  // activation that do not fit: the close and the focus still reach the bus.
  emit(*rig.shared, observer::WindowActivated{7, std::nullopt, 9});
  for (std::size_t i = 1; i < ObserverBridge::kChannelCapacity; ++i)
    emit(*rig.shared, observer::WindowMinimized{1, 9});  // forwarded to no bus operation
  emit(*rig.shared, observer::WindowDestroyed{3, 9});
  emit(*rig.shared, observer::WindowActivated{5, 7, 9});
  EXPECT_TRUE(poll_until(context,
                         [&] {
                           auto windows = rig.bus->get_all_windows();
                           auto five = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.id == 5; });
                           auto three = std::find_if(windows.begin(), windows.end(), [](auto& w) { return w.id == 3; });
                           return three == windows.end() && five != windows.end() && five->active &&
                                  active_windows(*rig.bus) == 1;
                         }))
      << active_windows(*rig.bus) << " active";
  EXPECT_EQ(logs.find("Bridge channel dropped 2 events; reporting every known window again").size(), 1u);
}

TEST(ObserverBridge, StopSilencesTheCallbackAndTheTaskDiscardsWhatWasQueued) {
  logging::LogCapture logs;
  Rig rig;
  asio::io_context context;
  ASSERT_TRUE(rig.bridge->start(context.get_executor()));
  emit(*rig.shared, observer::WindowDestroyed{1, 0});  // queued; the task has not run yet
  ASSERT_TRUE(rig.bridge->stop());
  EXPECT_TRUE(logs.contains("Stopping Observer Event Bridge"));
  EXPECT_TRUE(logs.contains("Observer Event Bridge stopped"));
  EXPECT_FALSE(rig.shared->running);

  const auto before = logs.events().size();
  emit(*rig.shared, observer::WindowDestroyed{2, 0});
  EXPECT_EQ(logs.events().size(), before);  // dropped at the callback without a word

  context.poll();
  EXPECT_TRUE(logs.contains("Bridge actor started"));
  EXPECT_TRUE(
      logs.contains("Bridge inactive, discarding queued event: WindowDestroyed { window_id: 1, timestamp: 0 }"));
  EXPECT_FALSE(logs.contains("Removed from bus: ID 1 - Total remaining: 0"));
  EXPECT_FALSE(logs.contains("Bridge actor stopped"));  // the registered callback still holds a sending end

  rig.bridge.reset();             // releases the observer ...
  rig.shared->callbacks.clear();  // ... whose callback list goes once its thread has ended
  context.poll();
  EXPECT_TRUE(logs.contains("Bridge actor stopped"));
}

TEST(ObserverBridge, FailuresBecomeSystemErrors) {
  const auto io = ObserverError::system("no threads");
  struct Case {
    std::string op;
    int from_call;
    std::string text;
  };
  const Case cases[] = {
      {"initialize", 1, "System error: Failed to create observer manager: System error: no threads"},
      {"initialize", 2, "System error: Failed to initialize observer: System error: no threads"},
      {"start_observing", 1, "System error: Failed to start observing: System error: no threads"},
      {"stop_observing", 1, "System error: Failed to stop observing: System error: no threads"},
      {"cleanup", 1, "System error: Failed to cleanup observer: System error: no threads"},
  };
  for (const auto& c : cases) {
    auto shared = std::make_shared<FakeObserver::Shared>();
    shared->failures.emplace(c.op, std::pair{c.from_call, io});
    auto bus = WindowEventBus::create();
    asio::io_context context;
    auto bridge = ObserverBridge::create(bus, std::make_unique<FakeObserver>(shared));
    std::optional<AppError> error;
    if (!bridge)
      error = bridge.error();
    else if (auto started = (*bridge)->start(context.get_executor()); !started)
      error = started.error();
    else if (auto stopped = (*bridge)->stop(); !stopped)
      error = stopped.error();
    ASSERT_TRUE(error) << c.op;
    EXPECT_EQ(error->kind(), AppError::Kind::System);
    EXPECT_EQ(error->display(), c.text);
  }
}

TEST(ObserverBridge, SecondStartWithoutStopFails) {
  Rig rig;
  asio::io_context context;
  ASSERT_TRUE(rig.bridge->start(context.get_executor()));
  auto again = rig.bridge->start(context.get_executor());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "System error: Failed to start observing: Observer already initialized");
}

}  // namespace
}  // namespace tarvox
