#include "observers/title_poller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers each listing from a script; a missing listing throws. Once the
// script is used up, the next call waits until release(), so a test sees
// exactly the passes it scripted. hold_from(n) makes listing n and later
// ones wait, so a test can look between two passes.
class ScriptedBackend : public SystemBackend {
 public:
  using Listing = std::optional<std::vector<TabInstance>>;

  explicit ScriptedBackend(std::vector<Listing> script, Clock::duration first_call_takes = {})
      : script_(std::move(script)), first_call_takes_(first_call_takes) {}

  std::vector<TabInstance> find_tab_instances() override {
    std::unique_lock lock(mutex_);
    const auto index = calls_.size();
    calls_.push_back(Clock::now());
    changed_.notify_all();
    if (index >= script_.size()) {
      changed_.wait(lock, [this] { return released_; });
      return {};
    }
    changed_.wait(lock, [&] { return index < hold_from_; });
    auto listing = script_[index];
    lock.unlock();
    if (index == 0) std::this_thread::sleep_for(first_call_takes_);  // a slow X server
    if (!listing) throw std::runtime_error("X server gone");
    return *listing;
  }
  void show_window(std::uint32_t) override {}
  std::expected<InstanceLock, AppError> acquire_instance_lock() override {
    return std::unexpected(AppError::already_running());
  }

  // True once `n` listings have begun (so the first n - 1 passes are over).
  bool wait_for_calls(std::size_t n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::scaled(10s), [&] { return calls_.size() >= n; });
  }
  std::vector<Clock::time_point> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void hold_from(std::size_t n) {
    std::lock_guard lock(mutex_);
    hold_from_ = n;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Listing> script_;
  Clock::duration first_call_takes_;
  std::vector<Clock::time_point> calls_;
  bool released_ = false;
  std::size_t hold_from_ = SIZE_MAX;
};

struct Change {
  std::uint32_t id;
  std::string old_title;
  std::string new_title;
  bool operator==(const Change&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Change& c) {
  return out << c.id << ": " << c.old_title << " -> " << c.new_title;
}

// Runs a poller over the script and returns the title changes that reached the bus.
std::vector<Change> poll(std::vector<ScriptedBackend::Listing> script, Clock::duration interval = 5ms) {
  const auto passes = script.size();
  auto backend = std::make_shared<ScriptedBackend>(std::move(script));
  auto bus = WindowEventBus::create();
  for (std::uint32_t id : {1u, 2u}) EXPECT_TRUE(bus->store_window({id, "registered", false, std::nullopt}));
  auto rx = std::move(*bus->subscribe());
  auto rt = std::move(*runtime::Runtime::build("tt-test-rt"));
  rt->spawn(TitlePoller::run(std::make_shared<TitlePoller>(backend, bus, interval), *rt));
  EXPECT_TRUE(backend->wait_for_calls(passes + 1));

  std::vector<Change> changes;
  while (auto item = rx.try_recv()) {
    auto& changed = std::get<events::TitleChanged>(std::get<WindowEvent>(*item));
    changes.push_back({changed.window_id, changed.old_title, changed.new_title});
  }
  backend->release();
  rt->shutdown();
  return changes;
}

TabInstance window(std::uint32_t id, std::string title) { return {id, std::move(title), false, std::nullopt}; }

TEST(TitlePoller, ReportsChangesBetweenPasses) {
  struct Case {
    std::string what;
    std::vector<ScriptedBackend::Listing> script;
    std::vector<Change> changes;
  };
  const std::vector<Case> cases = {
      {"first sight is not a change; a change is reported once with the previous title",
       {{{window(1, "a"), window(2, "x")}},
        {{window(1, "a"), window(2, "x")}},
        {{window(1, "b"), window(2, "x")}},
        {{window(1, "b"), window(2, "x")}}},
       {{1, "a", "b"}}},
      {"a window missing from a listing is forgotten", {{{window(1, "a")}}, {{}}, {{window(1, "b")}}}, {}},
      {"two windows of one process share an entry",
       {{{window(1, "a"), window(1, "b")}}, {{window(1, "a"), window(1, "b")}}},
       {{1, "a", "b"}, {1, "b", "a"}, {1, "a", "b"}}},
      {"a failed listing keeps the titles", {{{window(1, "a")}}, std::nullopt, {{window(1, "b")}}}, {{1, "a", "b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(poll(c.script), c.changes) << c.what;
}

TEST(TitlePoller, LogsAFailedListingAndTheChange) {
  logging::LogCapture logs;
  poll({{{window(1, "a")}}, std::nullopt, {{window(1, "b")}}});
  auto failed = logs.find("find_tab_instances task panicked: X server gone");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, logging::Level::Error);
  EXPECT_EQ(failed[0].target, "tarvox_tabs::observers::title_poller");
  EXPECT_TRUE(logs.contains("📝 Title change detected via polling: a → b"));
}

// An unregistered window is only registered once a change names a character.
TEST(TitlePoller, ChangeToACharacterTitleRegistersAnUnknownWindow) {
  auto backend = std::make_shared<ScriptedBackend>(std::vector<ScriptedBackend::Listing>{
      {{window(7, "Tarvox - Alice (S)")}}, {{window(7, "Tarvox - Alice (S)")}}, {{window(7, "Tarvox - Bob (S)")}}});
  auto bus = WindowEventBus::create();
  auto rt = std::move(*runtime::Runtime::build("tt-test-rt"));
  backend->hold_from(2);
  rt->spawn(TitlePoller::run(std::make_shared<TitlePoller>(backend, bus, 5ms), *rt));
  // The third listing starts only after the first two passes ended: a
  // character title seen, then seen unchanged, registers nothing.
  ASSERT_TRUE(backend->wait_for_calls(3));
  EXPECT_TRUE(bus->get_all_windows().empty());
  backend->hold_from(SIZE_MAX);
  ASSERT_TRUE(backend->wait_for_calls(4));
  EXPECT_EQ(bus->get_all_windows(), (std::vector<TabInstance>{{7, "Tarvox - Bob (S)", false, "Bob"}}));
  backend->release();
  rt->shutdown();
}

// The schedule keeps its due times: a slow pass is followed at once by the
// passes whose ticks it overran, and the next one is due on the old grid.
TEST(TitlePoller, OverdueTicksComeBackToBack) {
  // Wide enough that a loaded machine's delays in starting a pass stay well
  // below the difference between the two schedules (a whole period).
  constexpr auto period = testing::scaled(400ms);
  constexpr auto slow = period * 7 / 2;  // overruns the ticks due at 1, 2 and 3 periods
  auto backend = std::make_shared<ScriptedBackend>(std::vector<ScriptedBackend::Listing>(5, {{}}), slow);
  auto bus = WindowEventBus::create();
  auto rt = std::move(*runtime::Runtime::build("tt-test-rt"));
  rt->spawn(TitlePoller::run(std::make_shared<TitlePoller>(backend, bus, period), *rt));
  ASSERT_TRUE(backend->wait_for_calls(5));
  auto calls = backend->calls();
  backend->release();
  rt->shutdown();

  const auto slow_end = calls[0] + slow;
  for (int i = 1; i <= 3; ++i) EXPECT_LT(calls[i] - slow_end, period / 2) << "pass " << i;
  EXPECT_GT(calls[4] - calls[0], 3 * period + period / 2);  // due at 4 periods, not 3.5 + 1
}

}  // namespace
}  // namespace tarvox
