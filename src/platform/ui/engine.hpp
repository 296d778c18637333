// engine.hpp: the message/update/view core of the shell: holds the state, runs the
// tasks `boot` and `update` return, keeps the subscriptions running and
// feeds every message to `update` on the main thread. It knows no SDL: the
// window layer (or a test) drives it through WindowHost and the frame calls.
#pragma once

#include <algorithm>
#include <asio/any_io_executor.hpp>
#include <asio/co_spawn.hpp>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "logging/log.hpp"
#include "platform/runtime/unbounded_channel.hpp"
#include "platform/runtime/waker.hpp"
#include "platform/ui/dispatch.hpp"
#include "platform/ui/handled.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window_host.hpp"

namespace tarvox::ui {

inline constexpr auto kShellTarget = "tarvox_tabs::ui";

// The four application callbacks.
template <class State, class Msg>
struct Program {
  std::function<std::pair<State, Task<Msg>>()> boot;
  std::function<Task<Msg>(State&, Msg)> update;
  std::function<void(const State&, Dispatch<Msg>&)> view;
  std::function<Subscription<Msg>(const State&)> subscription;
};

// Messages and tasks handed to the main thread from any thread: a channel
// that wakes the loop's own waker (none for a loop that only polls), so each
// post wakes a sleeping loop once.
template <class Msg>
struct Inbox {
  using Item = std::variant<Msg, Task<Msg>>;

  explicit Inbox(std::shared_ptr<runtime::Waker> waker)
      : Inbox(runtime::make_unbounded_channel<Item>(std::move(waker))) {}

  runtime::UnboundedSender<Item> sender;
  runtime::UnboundedReceiver<Item> receiver;

 private:
  explicit Inbox(std::pair<runtime::UnboundedSender<Item>, runtime::UnboundedReceiver<Item>> ends)
      : sender(std::move(ends.first)), receiver(std::move(ends.second)) {}
};

template <class State, class Msg>
class Engine {
 public:
  // `waker` is what the loop sleeps on; posts from other threads wake it.
  Engine(Program<State, Msg> program, WindowHost& host, asio::any_io_executor executor,
         std::shared_ptr<runtime::Waker> waker)
      : program_(std::move(program)), host_(host), executor_(std::move(executor)), inbox_(std::move(waker)) {}

  ~Engine() { stop_subscriptions(); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Builds the state; its task is kept until start().
  void boot() {
    auto [state, task] = program_.boot();
    state_.emplace(std::move(state));
    boot_task_ = std::move(task);
  }

  // Runs the boot task and asks for the subscriptions the first time.
  void start() {
    run_task(std::move(boot_task_), false);
    reconcile();
  }

  // Handles everything queued so far, in order, then asks for the
  // subscriptions again when a message was handled.
  Handled process() {
    Handled handled;
    for (;;) {
      while (auto item = inbox_.receiver.try_recv()) local_.push_back({std::move(*item), true});
      if (local_.empty()) break;
      Queued next = std::move(local_.front());
      local_.pop_front();
      if (auto* message = std::get_if<Msg>(&next.item)) {
        (next.background ? handled.background : handled.input) = true;
        run_task(program_.update(*state_, std::move(*message)), next.background);
      } else {
        run_task(std::move(std::get<Task<Msg>>(next.item)), next.background);
      }
    }
    if (handled) reconcile();
    return handled;
  }

  // Calls the view; to be called between ImGui::NewFrame and ImGui::Render.
  // What the widgets report is handled by the next process().
  void draw(Dispatch<Msg>& dispatch) {
    program_.view(*state_, dispatch);
    for (auto& message : dispatch.take()) local_.push_back({std::move(message), false});
  }

  // A window event of the GUI window, from the window layer.
  void window_event(WindowId id, const window::Event& event) {
    for (auto map : window_maps_) local_.push_back({map(id, event), false});
  }

  bool has_pending() const { return !local_.empty(); }
  const State& state() const { return *state_; }
  State& state() { return *state_; }

  // Ends every running stream (closing its channel); done before the GUI
  // runtime stops so that pumps finish instead of being torn down midway.
  void stop_subscriptions() {
    for (auto& entry : running_)
      if (entry.stream) entry.stream->stop();
    running_.clear();
    window_maps_.clear();
  }

  // Posts onto the inbox from any thread; for the window layer and tests.
  void post(Msg message) { (void)inbox_.sender.send(std::move(message)); }

 private:
  using Sub = Subscription<Msg>;

  // A message or task on the main thread's queue, and whether it came from
  // another thread (or from what such a message led to).
  struct Queued {
    typename Inbox<Msg>::Item item;
    bool background = false;
  };

  struct RunningEntry {
    Identity identity;
    std::unique_ptr<RunningStream> stream;  // null for window-event recipes
  };

  void run_task(Task<Msg> task, bool background) {
    for (auto& action : task.actions()) {
      std::visit(
          [this, background](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, typename Task<Msg>::Emit>) {
              local_.push_back({std::move(a.value), background});
            } else if constexpr (std::is_same_v<A, typename Task<Msg>::Future>) {
              spawn(std::move(a.start));
            } else if constexpr (std::is_same_v<A, typename Task<Msg>::Query>) {
              run_task(a.then(host_.oldest_window()), background);
            } else {
              host_.run_command(a.command);
            }
          },
          action);
    }
  }

  void spawn(std::move_only_function<asio::awaitable<Task<Msg>>()> start) {
    // The coroutine is created here but its body first runs on the runtime.
    // What it gives back once the engine is gone is dropped.
    asio::co_spawn(executor_, start(), [inbox = inbox_.sender](std::exception_ptr error, Task<Msg> result) {
      if (error) {
        TT_ERROR(kShellTarget, "A GUI task failed and was dropped");
        return;
      }
      (void)inbox.send(std::move(result));
    });
  }

  void reconcile() {
    Sub wanted = program_.subscription(*state_);
    std::vector<RunningEntry> next;
    std::vector<Msg (*)(WindowId, const window::Event&)> maps;
    for (auto& recipe : wanted.recipes()) {
      auto same = [&](const RunningEntry& e) { return e.identity == recipe.identity; };
      if (std::ranges::any_of(next, same)) continue;  // the same source twice in one answer
      RunningEntry entry{recipe.identity, nullptr};
      auto old = std::ranges::find_if(running_, same);
      if (auto* stream = std::get_if<typename Sub::StreamRecipe>(&recipe.kind)) {
        if (old != running_.end()) {
          entry.stream = std::move(old->stream);  // already running: keep it
        } else {
          entry.stream = stream->start(executor_, [inbox = inbox_.sender](Msg m) { (void)inbox.send(std::move(m)); });
        }
      } else {
        maps.push_back(std::get<typename Sub::WindowEventsRecipe>(recipe.kind).map);
      }
      next.push_back(std::move(entry));
    }
    for (auto& e : running_)
      if (e.stream) e.stream->stop();  // the ones no longer asked for
    running_ = std::move(next);
    window_maps_ = std::move(maps);
  }

  Program<State, Msg> program_;
  WindowHost& host_;
  asio::any_io_executor executor_;
  Inbox<Msg> inbox_;
  std::optional<State> state_;
  Task<Msg> boot_task_;
  std::deque<Queued> local_;  // main-thread queue, in order
  std::vector<RunningEntry> running_;
  std::vector<Msg (*)(WindowId, const window::Event&)> window_maps_;
};

}  // namespace tarvox::ui
