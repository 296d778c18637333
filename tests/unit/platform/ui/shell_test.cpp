// The shell without a display: tasks, subscriptions and clicks, driven the
// way the SDL loop drives them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "support/headless.hpp"
#include "support/wait.hpp"

namespace tarvox::ui {
namespace {

using namespace std::chrono_literals;
using Msg = std::string;

// seen keeps every message update received, in order, and threads keeps the thread each one was
// handled on. open is the flag that the subscriptions in these tests read.
struct State {
  std::vector<std::string> seen;
  std::vector<std::thread::id> threads;
  bool open = false;
};

using App = HeadlessApp<State, Msg>;

// A program whose update records every message and its thread; "open" and
// "close" flip the flag its subscriptions may look at.
Program<State, Msg> recorder(std::function<Task<Msg>()> boot_task,
                             std::function<Subscription<Msg>(const State&)> subscription = {}) {
  Program<State, Msg> p;
  // Without a boot task, boot returns an empty Task, so nothing is started at boot.
  p.boot = [boot_task] { return std::pair<State, Task<Msg>>{State{}, boot_task ? boot_task() : Task<Msg>{}}; };
  p.update = [](State& s, Msg m) {
    s.threads.push_back(std::this_thread::get_id());
    if (m == "open") s.open = true;
    if (m == "close") s.open = false;
    // Only "next" makes update answer with focus_next, which the focus test relies on. Every other
    // message returns an empty task.
    const bool next = m == "next";
    s.seen.push_back(std::move(m));
    return next ? focus_next<Msg>() : Task<Msg>{};
  };
  p.view = [](const State&, Dispatch<Msg>&) {};
  // Without a subscription, the program subscribes to nothing.
  p.subscription = subscription ? subscription : [](const State&) { return Subscription<Msg>{}; };
  return p;
}

// Waits on a timer bound to the coroutine's own executor, so the wait holds no thread while it
// lasts.
asio::awaitable<void> sleep_for(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// Returns v.size() when s is absent, so an index below the size means found. For example, "x" in
// {"a", "b"} gives 2.
std::size_t index_of(const std::vector<std::string>& v, const std::string& s) {
  return static_cast<std::size_t>(std::find(v.begin(), v.end(), s) - v.begin());
}

// Boot's batch holds four tasks: a done, a performed body whose then fans out into three more, a
// window query mapped to text, and a query chained into a resize. The resize yields a host
// command, not a message, so five messages are expected: "a", "window 1", and future1 to future3.
TEST(ShellTasks, EveryKindReachesUpdateOnTheMainThreadInOrder) {
  auto body_thread = std::make_shared<std::atomic<std::thread::id>>();
  App app(recorder([body_thread] {
    auto future = Task<Msg>::perform([body_thread]() -> asio::awaitable<Msg> {
                    body_thread->store(std::this_thread::get_id());
                    co_await sleep_for(5ms);
                    co_return "future";
                  }).then([](Msg v) {
      return Task<Msg>::batch_of(Task<Msg>::done(v + "1"), Task<Msg>::done(v + "2"), Task<Msg>::done(v + "3"));
    });
    return Task<Msg>::batch_of(
        Task<Msg>::done("a"), std::move(future),
        oldest_window().map([](std::optional<WindowId> id) { return "window " + std::to_string(id->value); }),
        oldest_window().and_then([](WindowId id) {
          return resize_window<Msg>(id, {24.5f, 37});
        }));
  }));
  // The batch's members may finish in any order, so only presence is checked for "a" and "window
  // 1". Order is checked only among the three tasks the then step batched.
  ASSERT_TRUE(app.pump_until([&] { return app.state().seen.size() == 5; }));

  const auto& seen = app.state().seen;
  EXPECT_LT(index_of(seen, "a"), seen.size());
  EXPECT_LT(index_of(seen, "window 1"), seen.size());
  EXPECT_LT(index_of(seen, "future1"), index_of(seen, "future2"));
  EXPECT_LT(index_of(seen, "future2"), index_of(seen, "future3"));
  // Whatever thread a task ran on, update itself must only ever run on the thread that pumps the
  // app.
  for (auto id : app.state().threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_NE(body_thread->load(), std::this_thread::get_id());  // the body ran on the GUI runtime
  // Of the four tasks, only the resize gives the host a command, and it names window 1 with the
  // requested size.
  ASSERT_EQ(app.host().commands.size(), 1u);
  EXPECT_EQ(app.host().commands[0], WindowCommand(command::Resize{{1}, {24.5f, 37}}));
}

// With no window, map still runs and receives nullopt, giving "none", while and_then drops its
// follow-up, so no drag command is issued. Both queries still reach the host.
TEST(ShellTasks, AQueryWithoutWindowSkipsTheFollowUpButStillMaps) {
  Program<State, Msg> program = recorder([] {
    return Task<Msg>::batch_of(
        oldest_window().map([](std::optional<WindowId> id) { return Msg(id ? "some" : "none"); }),
        oldest_window().and_then([](WindowId id) { return start_drag<Msg>(id); }));
  });
  // The host answers before boot's task runs, so set it through a fresh app.
  HeadlessHost host;
  // The host is set to have no window before the engine is built, so the queries in boot's task
  // see none.
  host.window = std::nullopt;
  runtime::ThreadGroup tasks("tarvox-tabs-ui", 1);
  Engine<State, Msg> engine(std::move(program), host, tasks.executor(), {});
  engine.boot();
  engine.start();
  // A single process call after boot and start must suffice. The test expects both queries to be
  // answered and mapped by then, with no pumping.
  engine.process();
  EXPECT_EQ(engine.state().seen, std::vector<std::string>{"none"});
  EXPECT_TRUE(host.commands.empty());
  EXPECT_EQ(host.queries, 2);
  // Stops the task thread while the engine and host declared after it still exist.
  tasks.shutdown();
}

// Each body polls every 5 ms, up to 400 times the time scale, until started reaches 3. It answers
// "together" only if all three bodies had begun. Had the batch run them one after another, the
// first body would have waited out its limit alone.
TEST(ShellTasks, ABatchStartsAllItsTasksTogether) {
  auto started = std::make_shared<std::atomic<int>>(0);
  auto one = [started] {
    return Task<Msg>::perform([started]() -> asio::awaitable<Msg> {
      started->fetch_add(1);
      // Waits (without holding a thread) for the other two to have started.
      for (int i = 0; i < 400 * testing::kTimeScale && started->load() < 3; ++i) co_await sleep_for(5ms);
      co_return started->load() == 3 ? "together" : "alone";
    });
  };
  App app(recorder([one] { return Task<Msg>::batch_of(one(), one(), one(), focus_next<Msg>()); }));
  // The longer limit leaves room for the bodies' polling.
  ASSERT_TRUE(app.pump_until([&] { return app.state().seen.size() == 3; }, 5s));
  EXPECT_EQ(app.state().seen, (std::vector<std::string>{"together", "together", "together"}));
  // focus_next becomes a host command rather than a message, which is why seen stops at three.
  EXPECT_EQ(app.host().commands, std::vector<WindowCommand>{command::FocusNext{}});
}

// Stream builders are plain functions (their address is the identity), so
// what they report goes through these.
std::atomic<int> builds{0};
// Set by the test to let late_body go on to its second send.
std::atomic<bool> release_late_send{false};
// Stays at -1 until late_body's second send completes, then becomes 1 if the send was accepted and
// 0 if it was refused.
std::atomic<int> late_send_result{-1};

asio::awaitable<void> counting_body(Sender<Msg> sender) {
  for (const char* text : {"s1", "s2", "s3"}) co_await sender.send(text);
}

// Counts each build, so a stream restarted on a later subscription call shows up as a count above
// 1. The sender moves into a detached coroutine on the given executor, and the receiving end is
// returned.
Stream<Msg> counting_stream(const asio::any_io_executor& executor) {
  builds.fetch_add(1);
  auto [sender, stream] = make_channel<Msg>(10);
  asio::co_spawn(executor, counting_body(std::move(sender)), asio::detached);
  return std::move(stream);
}

// Sends "started" at once, then holds back "late" until the test releases it, or until its polling
// limit runs out.
asio::awaitable<void> late_body(Sender<Msg> sender) {
  co_await sender.send("started");
  for (int i = 0; i < 400 * testing::kTimeScale && !release_late_send.load(); ++i) co_await sleep_for(5ms);
  late_send_result.store(co_await sender.send("late") ? 1 : 0);
}

Stream<Msg> late_stream(const asio::any_io_executor& executor) {
  auto [sender, stream] = make_channel<Msg>(10);
  asio::co_spawn(executor, late_body(std::move(sender)), asio::detached);
  return std::move(stream);
}

// An identity mapping. Like the builder, it is passed by address.
Msg same(Msg m) { return m; }

// The subscription returns the same builder and mapping every time it is asked. Posting "more"
// gives it another chance to be asked for, and builds must still be 1 afterwards.
TEST(ShellSubscriptions, AStreamReturnedOnEveryCallStartsOnce) {
  builds = 0;
  App app(recorder([] { return Task<Msg>::done("boot"); },
                   [](const State&) { return Subscription<Msg>::run<Msg>(&counting_stream, &same); }));
  ASSERT_TRUE(app.pump_until([&] { return app.state().seen.size() == 4; }));
  EXPECT_EQ(app.state().seen, (std::vector<std::string>{"boot", "s1", "s2", "s3"}));
  app.engine().post("more");
  ASSERT_TRUE(app.pump_until([&] { return app.state().seen.size() == 5; }));
  EXPECT_EQ(builds.load(), 1);
}

// Once "close" clears the flag, the subscription is empty and the stream must be stopped. The
// held-back send of "late" then fails, and "late" never reaches update.
TEST(ShellSubscriptions, AStreamNoLongerReturnedIsStopped) {
  release_late_send = false;
  late_send_result = -1;
  App app(recorder(
      [] { return Task<Msg>::done("open"); },
      [](const State& s) { return s.open ? Subscription<Msg>::run<Msg>(&late_stream, &same) : Subscription<Msg>{}; }));
  ASSERT_TRUE(app.pump_until([&] { return index_of(app.state().seen, "started") < app.state().seen.size(); }));
  app.engine().post("close");
  ASSERT_TRUE(app.pump_until([&] { return !app.state().open; }));
  release_late_send = true;
  // The send happens on the task runtime, so the test waits for its result instead of pumping.
  testing::wait_until([] { return late_send_result.load() >= 0; }, 2s);
  EXPECT_EQ(late_send_result.load(), 0);  // the channel was closed
  // Flushes anything still queued before checking that "late" never arrived.
  app.process();
  EXPECT_EQ(index_of(app.state().seen, "late"), app.state().seen.size());
}

// The window loop's cycle: sleep on the waker's descriptor, drain it, take
// what is queued. A post wakes a sleeping loop once, and one made while the
// loop takes is there for its next wait.
TEST(ShellInbox, APostWakesTheLoopOncePerWaitAndNothingIsLostBetweenTakeAndSleep) {
  // The engine signals this descriptor on each post, which stands in for the window loop's waker.
  auto wakeup = std::make_shared<runtime::EventFd>();
  HeadlessHost host;
  runtime::ThreadGroup tasks("tarvox-tabs-ui", 1);
  Engine<State, Msg> engine(recorder({}), host, tasks.executor(), wakeup);
  engine.boot();
  engine.start();
  engine.process();
  const int fds[] = {wakeup->fd()};
  // Polls the waker for up to limit. When the descriptor is readable, it drains it so the next
  // wait sleeps again, and it returns whether the loop would have woken.
  const auto woken = [&](std::chrono::nanoseconds limit) {
    const auto readable = runtime::wait_readable(fds, limit);
    if (!readable || !(*readable)[0]) return false;
    wakeup->drain();
    return true;
  };
  // After boot's messages are processed, nothing is posted yet, so the descriptor must not be
  // readable.
  EXPECT_FALSE(woken(0ns));

  for (const char* m : {"a", "b", "c"}) engine.post(m);
  ASSERT_TRUE(woken(0ns));
  engine.process();
  EXPECT_EQ(engine.state().seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(woken(0ns));  // the three posts woke it once

  constexpr int kPosts = 500;
  std::thread poster([&] {
    for (int i = 0; i < kPosts; ++i) {
      engine.post(std::to_string(i));
      if (i % 50 == 0) std::this_thread::sleep_for(1ms);  // now and then the loop sleeps first
    }
  });
  while (engine.state().seen.size() < 3 + kPosts && woken(testing::scaled(10s))) engine.process();
  poster.join();
  ASSERT_EQ(engine.state().seen.size(), 3u + kPosts) << "a post was left queued while the loop slept";
  // Posts from one thread must reach update in the order they were made.
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(engine.state().seen[3 + i], std::to_string(i));
  tasks.shutdown();
}

// Maps a Moved event to "moved" and every other event to "other", ignoring the window id.
Msg describe(WindowId, const window::Event& e) { return std::holds_alternative<window::Moved>(e) ? "moved" : "other"; }

TEST(ShellSubscriptions, WindowEventsFlowOnlyWhileTheRecipeIsReturned) {
  App app(recorder(
      {}, [](const State& s) { return s.open ? Subscription<Msg>::window_events(&describe) : Subscription<Msg>{}; }));
  auto feed = [&] {
    app.engine().window_event({1}, window::Moved{{5, 6}});
    app.engine().window_event({1}, window::Focused{});
    app.process();
  };
  // The first feed comes before "open", so with an empty subscription both events are dropped.
  feed();
  EXPECT_TRUE(app.state().seen.empty());
  app.engine().post("open");
  app.process();
  feed();
  app.engine().post("close");
  app.process();
  feed();
  // Only the middle feed, made between "open" and "close", gives messages. The third feed, after
  // "close", adds nothing.
  EXPECT_EQ(app.state().seen, (std::vector<std::string>{"open", "moved", "other", "close"}));
}

// The button is placed at (10, 10) with size 40 by 20, so it covers x from 10 to 50 and y from 10
// to 30. (30, 20) falls inside it and (100, 100) outside.
TEST(ShellView, AClickAtAWidgetsRectangleReachesUpdate) {
  auto program = recorder({});
  program.view = [](const State&, Dispatch<Msg>& dispatch) {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    if (ImGui::Button("press", ImVec2(40, 20))) dispatch(Msg("pressed"));
  };
  App app(std::move(program));
  // Draws a frame first, so the button is laid out before any click can land on it.
  app.frame();
  app.click(ImVec2(100, 100));  // outside the button
  EXPECT_TRUE(app.state().seen.empty());
  app.click(ImVec2(30, 20));
  EXPECT_EQ(app.state().seen, std::vector<std::string>{"pressed"});
}

TEST(ShellView, FocusNextMovesTheKeyboardFocusToTheNextInput) {
  auto second_active = std::make_shared<bool>(false);
  auto program = recorder({});
  program.view = [second_active](const State&, Dispatch<Msg>&) {
    // The buffers are static, so their contents persist across the frames this view is drawn in.
    static char a[16] = "", b[16] = "";
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    ImGui::PushItemWidth(100);
    ImGui::InputText("##a", a, sizeof a);
    ImGui::InputText("##b", b, sizeof b);
    *second_active = ImGui::IsItemActive();
    ImGui::PopItemWidth();
  };
  App app(std::move(program));
  app.frame();
  app.click(ImVec2(20, 5));  // into the first input
  EXPECT_FALSE(*second_active);
  app.engine().post("next");  // update answers with the focus-next task
  app.process();
  // Several frames are drawn before the check, so the focus request can take effect over more than
  // one pass.
  for (int i = 0; i < 3; ++i) app.frame();
  EXPECT_TRUE(*second_active);
}

}  // namespace
}  // namespace tarvox::ui
