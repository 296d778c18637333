// sdl_shell.hpp: the window layer of the shell on SDL2 with its software
// renderer: one window, the event loop that sleeps until something happens,
// ImGui frames, textures, and the window commands of tasks.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "platform/runtime/event_fd.hpp"
#include "platform/ui/display_lost.hpp"
#include "platform/ui/error.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/imgui_context.hpp"
#include "platform/ui/settings.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window_host.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tarvox::ui {

// What the loop drives: the engine behind a plain interface.
class LoopClient {
 public:
  virtual ~LoopClient() = default;
  // Handles what is queued; true when a message was handled.
  virtual bool process() = 0;
  // Draws one frame's widgets (inside ImGui::NewFrame/Render).
  virtual void draw(TextureSource& textures) = 0;
  virtual void window_event(WindowId id, const window::Event& event) = 0;
};

class SdlShell final : public WindowHost, public TextureSource {
 public:
  // Starts SDL's video subsystem with the software renderer forced.
  static std::expected<std::unique_ptr<SdlShell>, Error> init(const AppSettings& settings);
  ~SdlShell() override;
  SdlShell(const SdlShell&) = delete;
  SdlShell& operator=(const SdlShell&) = delete;

  // Makes the window, its renderer and the ImGui backends.
  std::expected<void, Error> open_window(WindowSettings settings);
  // Runs until the window is closed.
  void run(LoopClient& client);

  // Wakes the loop from any thread.
  std::function<void()> waker() const;

  std::optional<WindowId> oldest_window() override;
  void run_command(const WindowCommand& command) override;

  ImTextureID texture(std::uint64_t id, std::span<const std::uint8_t> encoded) override;

 private:
  explicit SdlShell(const AppSettings& settings);
  void resize(WindowId id, Size size);
  void apply_resize();
  void start_drag(WindowId id);
  void draw_frame(LoopClient& client);
  bool handle_event(const void* sdl_event, LoopClient& client);
  bool wait_for_input();

  AppSettings settings_;
  std::uint32_t wake_event_ = 0;
  // Wake-ups from other threads: the loop waits on this and on the X
  // connection itself, so a wake-up does not travel through the X server,
  // which is busiest just when windows come and go. SDL's own wait stays for
  // a desktop without X.
  std::shared_ptr<runtime::EventFd> wakeup_ = std::make_shared<runtime::EventFd>();
  int x_fd_ = -1;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<ImguiContext> imgui_;
  bool platform_backend_ = false;
  bool renderer_backend_ = false;
  std::unordered_map<std::uint64_t, SDL_Texture*> textures_;
  // The left/right/middle buttons as we saw them; after a window move the
  // window manager keeps the release, so SDL's own state would stay pressed.
  bool mouse_down_[3] = {false, false, false};
  bool mouse_pressed_[3] = {false, false, false};
  // The pointer in window coordinates, from the window's own pointer events;
  // none while it is outside. SDL's global pointer state lags behind pointers
  // that are warped (XTEST, remote desktops), so it is not used.
  std::optional<ImVec2> mouse_pos_;
  // Where a button went down since the last frame: that frame sees the
  // pointer there, so a press followed by a move within one loop pass (a
  // quick drag while we are busy) still lands on what was pressed.
  std::optional<ImVec2> press_pos_;
  // Where the left button last went down, in root coordinates: a move starts
  // from there, not from wherever the pointer has got to by the time we ask.
  std::optional<std::pair<int, int>> press_root_;
  // The last size asked for since the loop last applied one: a burst of
  // window changes asks for a size per change, and SDL waits on the window
  // manager after each resize.
  std::optional<std::pair<int, int>> pending_size_;
  bool first_frame_drawn_ = false;
  bool exit_on_close_request_ = true;
  bool quit_ = false;
};

}  // namespace tarvox::ui
