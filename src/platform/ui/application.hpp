// application.hpp: runs a message/update/view program in one SDL window until the
// window closes: boot, open the window, start the boot task and the
// subscriptions, then the event loop. Tasks run on a runtime of their own.
#pragma once

#include <expected>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/runtime/runtime.hpp"
#include "platform/ui/dispatch.hpp"
#include "platform/ui/engine.hpp"
#include "platform/ui/error.hpp"
#include "platform/ui/imgui_context.hpp"
#include "platform/ui/sdl_shell.hpp"
#include "platform/ui/settings.hpp"

namespace tarvox::ui {

inline constexpr auto kGuiThreadName = "tarvox-tabs-ui";
inline constexpr std::size_t kGuiThreads = 2;

template <class State, class Msg>
class EngineClient final : public LoopClient {
 public:
  explicit EngineClient(Engine<State, Msg>& engine) : engine_(engine) {}
  Handled process() override { return engine_.process(); }
  void draw(TextureSource& textures) override {
    Dispatch<Msg> dispatch(&textures);
    begin_root_window();
    engine_.draw(dispatch);
    end_root_window();
  }
  void window_event(WindowId id, const window::Event& event) override { engine_.window_event(id, event); }

 private:
  Engine<State, Msg>& engine_;
};

template <class State, class Msg>
std::expected<void, Error> run(Program<State, Msg> program, const AppSettings& app, WindowSettings window) {
  auto shell = SdlShell::init(app);
  if (!shell) return std::unexpected(shell.error());

  std::unique_ptr<runtime::ThreadGroup> tasks;
  try {
    tasks = std::make_unique<runtime::ThreadGroup>(kGuiThreadName, kGuiThreads);
  } catch (const std::system_error& e) {
    return std::unexpected(Error{Error::Kind::Executor, e.what()});
  }

  std::expected<void, Error> result;
  {
    Engine<State, Msg> engine(std::move(program), **shell, tasks->executor(), (*shell)->waker());
    engine.boot();
    if (auto opened = (*shell)->open_window(std::move(window)); !opened) {
      result = std::unexpected(opened.error());
    } else {
      engine.start();
      EngineClient<State, Msg> client(engine);
      (*shell)->run(client);
    }
    engine.stop_subscriptions();
    tasks->shutdown();  // nothing runs on the GUI runtime past this point
  }
  return result;
}

}  // namespace tarvox::ui
