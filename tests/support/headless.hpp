// headless.hpp: the shell without a display, for tests: an ImGui context fed
// with mouse positions and buttons, a window host that records commands, and
// an engine whose tasks run on a GUI runtime of its own.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "platform/ui/dispatch.hpp"
#include "platform/ui/engine.hpp"
#include "platform/ui/imgui_context.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/settings.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window_host.hpp"
#include "support/wait.hpp"

namespace tarvox::ui {

class HeadlessHost final : public WindowHost {
 public:
  std::optional<WindowId> window = WindowId{1};  // the answer to the oldest-window query
  std::vector<WindowCommand> commands;           // in the order they were run
  int queries = 0;
  std::function<void(const WindowCommand&)> on_command;  // runs a command, if set

  std::optional<WindowId> oldest_window() override {
    ++queries;
    return window;
  }
  void run_command(const WindowCommand& command) override {
    commands.push_back(command);
    if (on_command) on_command(command);
  }
};

// An ImGui context with the shell's fonts and a fixed display size.
class HeadlessFrame {
 public:
  explicit HeadlessFrame(Size display = {400, 600}, const AppSettings& settings = {});

  // One frame: NewFrame, the root window around `draw`, Render.
  void frame(const std::function<void()>& draw);
  void move_mouse(ImVec2 position) { mouse_ = position; }
  void set_button(bool down) { down_ = down; }
  // Keys as the window reports them; each frame takes one change, as the
  // shell's frames do.
  KeyboardState& keyboard() { return keyboard_; }
  // Moves there, presses, releases, and draws a frame after each step.
  void click(ImVec2 position, const std::function<void()>& draw);
  ImguiContext& context() { return context_; }

 private:
  ImguiContext context_;
  KeyboardState keyboard_;
  Size display_;
  ImVec2 mouse_{-1, -1};
  bool down_ = false;
};

template <class State, class Msg>
class HeadlessApp {
 public:
  explicit HeadlessApp(Program<State, Msg> program, Size display = {400, 600})
      : frame_(display), tasks_("tarvox-tabs-ui", 2), engine_(std::move(program), host_, tasks_.executor(), wakeup_) {
    // Keyboard focus moves as in the real window; the rest is only recorded.
    host_.on_command = [this](const WindowCommand& command) {
      if (std::holds_alternative<command::FocusNext>(command)) frame_.context().request_focus_next();
    };
    engine_.boot();
    engine_.start();
  }
  ~HeadlessApp() {
    engine_.stop_subscriptions();
    tasks_.shutdown();
  }

  // Handles what is queued now.
  bool process() { return static_cast<bool>(engine_.process()); }
  // Handles messages as they come until `done` holds or the time is up (a
  // scaled bound). `done` may also depend on something outside the engine,
  // so it is looked at again every few milliseconds, not only when a message
  // arrives.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + testing::scaled(limit);
    const int fds[] = {wakeup_->fd()};
    for (;;) {
      engine_.process();
      if (done()) return true;
      const auto now = Clock::now();
      if (now >= deadline) return false;
      const std::chrono::nanoseconds left = deadline - now;
      (void)runtime::wait_readable(fds, std::min<std::chrono::nanoseconds>(left, std::chrono::milliseconds(5)));
      wakeup_->drain();
    }
  }

  void frame() {
    frame_.frame([this] { draw(); });
    engine_.process();
  }
  void click(ImVec2 position) {
    frame_.click(position, [this] { draw(); });
    engine_.process();
  }

  Engine<State, Msg>& engine() { return engine_; }
  const State& state() const { return engine_.state(); }
  HeadlessHost& host() { return host_; }
  HeadlessFrame& imgui() { return frame_; }

 private:
  void draw() {
    Dispatch<Msg> dispatch;
    engine_.draw(dispatch);
  }

  HeadlessFrame frame_;
  HeadlessHost host_;
  std::shared_ptr<runtime::EventFd> wakeup_ = std::make_shared<runtime::EventFd>();
  runtime::ThreadGroup tasks_;
  Engine<State, Msg> engine_;
};

}  // namespace tarvox::ui
