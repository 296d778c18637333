// sdl_shell.hpp: the window layer of the shell on SDL2 with its software
// renderer: one window, the event loop that sleeps until something happens,
// ImGui frames, textures, and the window commands of tasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/waker.hpp"
#include "platform/ui/display_lost.hpp"
#include "platform/ui/error.hpp"
#include "platform/ui/frame_pacer.hpp"
#include "platform/ui/handled.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/imgui_context.hpp"
#include "platform/ui/keyboard.hpp"
#include "platform/ui/placement.hpp"
#include "platform/ui/pointer.hpp"
#include "platform/ui/settings.hpp"
#include "platform/ui/shown_frame.hpp"
#include "platform/ui/subscription.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window_host.hpp"
#include "platform/ui/x_window.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace tarvox::ui {

// What the loop drives: the engine behind a plain interface.
class LoopClient {
 public:
  virtual ~LoopClient() = default;
  // Handles what is queued; says what was handled.
  virtual Handled process() = 0;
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

  // Wakes the loop from any thread, once per call: the inbox's channel calls it.
  std::shared_ptr<runtime::Waker> waker() const { return wakeup_; }

  std::optional<WindowId> oldest_window() override;
  void run_command(const WindowCommand& command) override;

  ImTextureID texture(std::uint64_t id, std::span<const std::uint8_t> encoded) override;

 private:
  explicit SdlShell(const AppSettings& settings);
  void resize(WindowId id, Size size);
  void apply_resize();
  // The screen a window of this size at `at` is on, or the nearest one.
  ScreenRect screen_for(WindowPosition at, int width, int height) const;
  // Tells the widgets the window's place: its home, whatever the shell's
  // own moves to keep it on its screen.
  void report_move(LoopClient& client, WindowPosition at);
  void start_drag(WindowId id);
  void end_move_if_released(LoopClient& client);
  // Draws one frame; presents it when `must_show` or when it differs from
  // the one the window shows.
  void draw_frame(LoopClient& client, bool must_show);
  void apply_cursor();
  void handle_event(const void* sdl_event, LoopClient& client);
  bool handle_pointer_event(const XPointerEvent& event);
  // Tells the pacer what a pass of the engine handled.
  void handled(Handled what);
  bool frame_wanted() const;
  // Sleeps until an event, a wake-up or `until`; false when waiting failed.
  bool wait_for_input(std::optional<FramePacer::Clock::time_point> until);

  // Wake-ups from other threads. On X the loop waits on its descriptor and
  // on the X connection itself, so a wake-up does not travel through the X
  // server, which is busiest just when windows come and go. SDL's own wait
  // stays for a desktop without X, and a wake-up is an SDL event there.
  class Wakeup final : public runtime::Waker {
   public:
    int fd() const { return fd_.fd(); }
    void drain() const { fd_.drain(); }
    // The SDL event to push instead of signalling the descriptor; 0: none.
    void through_sdl(std::uint32_t event_type) { sdl_event_.store(event_type); }
    void wake() override;

   private:
    runtime::EventFd fd_;
    std::atomic<std::uint32_t> sdl_event_{0};
  };

  AppSettings settings_;
  std::uint32_t wake_event_ = 0;
  std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
  int x_fd_ = -1;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<ImguiContext> imgui_;
  bool platform_backend_ = false;
  bool renderer_backend_ = false;
  std::unordered_map<std::uint64_t, SDL_Texture*> textures_;
  // The X connection and window under SDL's, when SDL runs on X11. Presses,
  // releases and entries are then read from the window's own X events: SDL
  // gives a press the place of its last motion, which is stale (or clamped
  // into the window) after the window manager had the pointer for a move,
  // and it drops the first click after a focus change.
  std::optional<XWindow> x_window_;
  PointerState pointer_;
  KeyboardState keyboard_;
  FramePacer pacer_;
  ShownFrame shown_;
  // Built on first use; the grab cursor is drawn by us, SDL has none.
  std::unordered_map<int, SDL_Cursor*> cursors_;
  int cursor_shown_ = -1;
  // The last size asked for since the loop last applied one: a burst of
  // window changes asks for a size per change, and SDL waits on the window
  // manager after each resize.
  std::optional<std::pair<int, int>> pending_size_;
  // Where the window belongs and where the shell put it to keep it whole on
  // its screen; none when it was placed by the window manager.
  std::optional<Placement> placement_;
  bool first_frame_drawn_ = false;
  bool exit_on_close_request_ = true;
  bool minimizable_ = false;
  bool quit_ = false;
};

}  // namespace tarvox::ui
