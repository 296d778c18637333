// sdl_shell.cpp: SDL2 window, software renderer and the sleeping event loop.
#include "platform/ui/sdl_shell.hpp"

#include <SDL.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "logging/log.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "platform/ui/cursor.hpp"
#include "platform/ui/x_window.hpp"

namespace tarvox::ui {
namespace {

constexpr auto kTarget = "tarvox_tabs::ui";
// Wide enough for any bar; SDL has no way to say "no maximum" once one is set.
constexpr int kNoLimit = 16384;

// A logical length in pixels: rounded half away from zero, at least 1.
int to_pixels(float logical) { return std::max(1, static_cast<int>(std::lround(logical))); }

// SDL's and X's numbers are the same: 1 left, 2 middle, 3 right; ImGui's
// order is left, right, middle.
int button_index(unsigned button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

SdlShell::SdlShell(const AppSettings& settings) : settings_(settings) {}

std::expected<std::unique_ptr<SdlShell>, Error> SdlShell::init(const AppSettings& settings) {
  // The software renderer on a plain framebuffer: no OpenGL library is loaded.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A real desktop only: SDL would otherwise fall back to its offscreen
  // driver, which has no window to show and polls for events. A driver the
  // user names in SDL_VIDEODRIVER still wins over this hint.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // A tab bar must not keep the screen saver away.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");

  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::unexpected(Error{Error::Kind::VideoInit, SDL_GetError()});
  // SDL has opened its display now; ours replaces any handler it leaves.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::string_view(driver) == "x11")
    install_display_lost_handler();
  std::unique_ptr<SdlShell> shell(new SdlShell(settings));
  shell->wake_event_ = SDL_RegisterEvents(1);
  if (shell->wake_event_ == static_cast<std::uint32_t>(-1))
    return std::unexpected(Error{Error::Kind::VideoInit, "no user event left for waking the loop"});
  return shell;
}

SdlShell::~SdlShell() {
  wakeup_->through_sdl(0);  // the channels may outlive SDL
  for (auto& [shape, cursor] : cursors_)
    if (cursor) SDL_FreeCursor(cursor);
  for (auto& [id, texture] : textures_)
    if (texture) SDL_DestroyTexture(texture);
  textures_.clear();
  if (renderer_backend_) ImGui_ImplSDLRenderer_Shutdown();
  if (platform_backend_) ImGui_ImplSDL2_Shutdown();
  imgui_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

std::expected<void, Error> SdlShell::open_window(WindowSettings settings) {
  Size size = settings.size;
  if (settings.min_size) {
    size.width = std::max(size.width, settings.min_size->width);
    size.height = std::max(size.height, settings.min_size->height);
  }
  if (settings.max_size) {
    size.width = std::min(size.width, settings.max_size->width);
    size.height = std::min(size.height, settings.max_size->height);
  }

  int x = SDL_WINDOWPOS_UNDEFINED;
  int y = SDL_WINDOWPOS_UNDEFINED;
  SDL_Rect primary;
  if (settings.position && SDL_GetNumVideoDisplays() > 0 && SDL_GetDisplayBounds(0, &primary) == 0) {
    Point at = settings.position(size, Size{static_cast<float>(primary.w), static_cast<float>(primary.h)});
    placement_.emplace(WindowPosition{primary.x + static_cast<int>(std::lround(at.x)),
                                      primary.y + static_cast<int>(std::lround(at.y))});
    const int width = to_pixels(size.width), height = to_pixels(size.height);
    const WindowPosition placed = placement_->place(width, height, screen_for(placement_->home(), width, height));
    x = placed.x;
    y = placed.y;
  }

  // Shown only once the window-manager hints are complete, so that the window
  // manager never manages it with more functions than it has.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!settings.decorations) flags |= SDL_WINDOW_BORDERLESS;
  if (settings.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  exit_on_close_request_ = settings.exit_on_close_request;
  minimizable_ = settings.minimizable;

  window_ = SDL_CreateWindow("", x, y, to_pixels(size.width), to_pixels(size.height), flags);
  if (!window_) return std::unexpected(Error{Error::Kind::WindowCreation, SDL_GetError()});
  if (settings.min_size)
    SDL_SetWindowMinimumSize(window_, to_pixels(settings.min_size->width), to_pixels(settings.min_size->height));
  if (settings.max_size)
    SDL_SetWindowMaximumSize(window_, to_pixels(settings.max_size->width), to_pixels(settings.max_size->height));

  if (settings.icon) {
    RgbaImage& icon = *settings.icon;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface) {
      SDL_SetWindowIcon(window_, surface);
      SDL_FreeSurface(surface);
    } else {
      TT_WARN(kTarget, "Window icon not set: {}", SDL_GetError());
    }
  }

  x_window_ = XWindow::of(window_);
  if (x_window_) {
    // Every X event of the window reaches handle_event: the pointer is read
    // from them, and each one is a chance to notice the end of a move.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    x_window_->set_functions(settings.resizable, settings.minimizable, settings.closeable);
    x_window_->map_without_focus();
    x_window_->watch_root_properties();
    if (wakeup_->fd() >= 0) x_fd_ = x_window_->connection_fd();
  }
  // Before any task runs, so no wake-up goes where the loop does not wait.
  if (x_fd_ < 0) wakeup_->through_sdl(wake_event_);
  if (settings.visible) SDL_ShowWindow(window_);

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return std::unexpected(Error{Error::Kind::Renderer, SDL_GetError()});

  imgui_ = std::make_unique<ImguiContext>(settings_);
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // apply_cursor shows them, ours too
  if (!ImGui_ImplSDL2_InitForSDLRenderer(window_))
    return std::unexpected(Error{Error::Kind::Renderer, "the ImGui platform backend did not start"});
  platform_backend_ = true;
  if (!ImGui_ImplSDLRenderer_Init(renderer_))
    return std::unexpected(Error{Error::Kind::Renderer, "the ImGui renderer backend did not start"});
  renderer_backend_ = true;

  if (settings.release_limits_after_opening) {
    SDL_SetWindowMaximumSize(window_, kNoLimit, kNoLimit);
    SDL_SetWindowMinimumSize(window_, 1, 1);
  }
  return {};
}

void SdlShell::Wakeup::wake() {
  if (const std::uint32_t type = sdl_event_.load(); type != 0) {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);  // thread-safe; a full queue wakes the loop anyway
    return;
  }
  fd_.signal();
}

std::optional<WindowId> SdlShell::oldest_window() {
  if (!window_) return std::nullopt;
  return WindowId{SDL_GetWindowID(window_)};
}

void SdlShell::run_command(const WindowCommand& command) {
  std::visit(
      [this](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::Resize>)
          resize(c.id, c.size);
        else if constexpr (std::is_same_v<C, command::StartDrag>)
          start_drag(c.id);
        else if (imgui_)
          imgui_->request_focus_next();
      },
      command);
}

void SdlShell::resize(WindowId id, Size size) {
  if (!window_ || id.value != SDL_GetWindowID(window_)) return;
  pending_size_ = {to_pixels(size.width), to_pixels(size.height)};
}

void SdlShell::apply_resize() {
  if (!pending_size_ || !window_) return;
  const auto [width, height] = *pending_size_;
  pending_size_.reset();
  if (!placement_) {
    SDL_SetWindowSize(window_, width, height);
    return;
  }
  const WindowPosition at = placement_->place(width, height, screen_for(placement_->home(), width, height));
  const auto move_there = [&] {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (at != WindowPosition{x, y}) SDL_SetWindowPosition(window_, at.x, at.y);
  };
  // A window manager keeps a window it is asked to move, or to make larger,
  // partly on the screen by its own rule: a growing window goes to its place
  // first, a shrinking one when it is small. SDL puts a window it resizes
  // back where it last heard it was, so the move comes again after.
  int current_width = 0, current_height = 0;
  SDL_GetWindowSize(window_, &current_width, &current_height);
  if (width > current_width || height > current_height) move_there();
  SDL_SetWindowSize(window_, width, height);
  move_there();
}

ScreenRect SdlShell::screen_for(WindowPosition at, int width, int height) const {
  const SDL_Rect window{at.x, at.y, width, height};
  const int index = SDL_GetRectDisplayIndex(&window);  // the nearest when it is on none
  SDL_Rect bounds;
  if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0) return {at.x, at.y, width, height};
  return {bounds.x, bounds.y, bounds.w, bounds.h};
}

void SdlShell::report_move(LoopClient& client, WindowPosition at) {
  WindowPosition home = at;
  if (placement_) {
    const WindowPosition before = placement_->home();
    home = placement_->moved_to(at);
    if (home != before) TT_DEBUG(kTarget, "Window moved to {}, {}", home.x, home.y);
  }
  client.window_event(WindowId{SDL_GetWindowID(window_)},
                      window::Moved{{static_cast<float>(home.x), static_cast<float>(home.y)}});
}

void SdlShell::start_drag(WindowId id) {
  if (!window_ || id.value != SDL_GetWindowID(window_)) return;
  if (!x_window_) {
    TT_WARN(kTarget, "Window move not available: {}", "not an X11 window");
    return;
  }
  // A move is started only from a press that is still held: a click is over
  // before its move request could reach the window manager, which would then
  // wait for a release that never comes and keep the window on the pointer.
  const ServerPointer server = x_window_->query_pointer();
  const std::optional<ScreenPoint> from =
      pointer_.begin_move(server.same_screen && server.left_down, ScreenPoint{server.root_x, server.root_y});
  if (!from) {
    TT_DEBUG(kTarget, "Window move not started: the button is up");
    return;
  }

  // The window manager can only take the pointer once we let go of it.
  SDL_CaptureMouse(SDL_FALSE);
  // SDL is told the button is up; the widgets are not: they see the button
  // held until the move ends.
  x_window_->start_move(from->x, from->y, server.x, server.y);
  x_window_->follow_moves(true);
  TT_DEBUG(kTarget, "Window move asked for from {}, {}", from->x, from->y);
}

// The window manager keeps the release of a move to itself, so at every
// event during a move we ask the server whether the button is still down.
void SdlShell::end_move_if_released(LoopClient& client) {
  ServerPointer server = x_window_->query_pointer();
  // On another screen: the button state is still right.
  if (!server.same_screen) server.x = server.y = -1;
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  std::optional<ImVec2> at;
  if (server.x >= 0 && server.y >= 0 && server.x < width && server.y < height)
    at = ImVec2(static_cast<float>(server.x), static_cast<float>(server.y));
  if (!pointer_.end_move_if_released(server.left_down, at)) return;

  // A window manager that took the request late, after the release, would
  // still be waiting for one; one that is done ignores this.
  x_window_->cancel_move(server.root_x, server.root_y);
  x_window_->follow_moves(false);
  // Where the window was let go, before the widgets see the release: the
  // window manager's own report of the last move may come later.
  int window_x = 0, window_y = 0;
  if (const auto position = x_window_->root_position()) {
    std::tie(window_x, window_y) = *position;
    report_move(client, WindowPosition{window_x, window_y});
    // SDL puts a window that the user may not resize back where it last
    // heard it was whenever it resizes it, and the release (a save that
    // closes the panel) can come before that news: tell it now.
    int known_x = 0, known_y = 0;
    SDL_GetWindowPosition(window_, &known_x, &known_y);
    if (known_x != window_x || known_y != window_y) SDL_SetWindowPosition(window_, window_x, window_y);
  }
  x_window_->flush();
  TT_DEBUG(kTarget, "Window move ended at {}, {}", window_x, window_y);
}

ImTextureID SdlShell::texture(std::uint64_t id, std::span<const std::uint8_t> encoded) {
  if (auto found = textures_.find(id); found != textures_.end()) return found->second;
  SDL_Texture* texture = nullptr;
  auto decoded = decode_rgba(encoded);
  if (!decoded) {
    TT_WARN(kTarget, "Picture not drawn: {}", decoded.error());
  } else if (renderer_) {
    texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, decoded->width, decoded->height);
    if (texture) {
      SDL_UpdateTexture(texture, nullptr, decoded->pixels.data(), decoded->width * 4);
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    }
  }
  textures_.emplace(id, texture);  // a failure is not retried every frame
  return texture;
}

void SdlShell::handle_event(const void* raw, LoopClient& client) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  if (event.type == wake_event_) return;
  bool input = true;
  // Keys and text are queued so that each change gets a frame of its own;
  // the rest goes to ImGui's backend as it comes.
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP && event.type != SDL_TEXTINPUT)
    ImGui_ImplSDL2_ProcessEvent(&event);
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_SYSWMEVENT:
      // Most X events change nothing that is drawn: only pointer ones ask for
      // a frame. The others say the server and the window manager are busy.
      if (x_window_ && event.syswm.msg != nullptr) {
        x_window_->drop_attention_flag(*event.syswm.msg);
        if (const auto at = x_window_->frame_moved(*event.syswm.msg)) report_move(client, {at->first, at->second});
        const auto pointer_event = x_window_->pointer_event(*event.syswm.msg);
        input = pointer_event && handle_pointer_event(*pointer_event);
      }
      if (!input) pacer_.display_busy(FramePacer::Clock::now());
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const Uint16 mod = event.key.keysym.mod;
      // The modifiers of this event, not SDL's current ones, which already
      // include the changes of every event read in the same pass.
      const KeyModifiers modifiers{(mod & KMOD_CTRL) != 0, (mod & KMOD_SHIFT) != 0, (mod & KMOD_ALT) != 0,
                                   (mod & KMOD_GUI) != 0};
      if (event.type == SDL_KEYDOWN && event.key.repeat != 0)
        keyboard_.repeat(event.key.keysym.scancode, modifiers);
      else
        keyboard_.key(event.key.keysym.scancode, event.type == SDL_KEYDOWN, modifiers);
      break;
    }
    case SDL_TEXTINPUT:
      keyboard_.text(event.text.text);
      break;
    case SDL_MOUSEMOTION:
      // SDL takes motion through XInput 2, which the window's core events
      // then lack; each of its motion events holds the place of that moment.
      if (window_ && event.motion.windowID == SDL_GetWindowID(window_))
        pointer_.motion(ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (!x_window_)
        pointer_.press(button_index(event.button.button),
                       ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (!x_window_)
        pointer_.release(button_index(event.button.button),
                         ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
      break;
    case SDL_WINDOWEVENT: {
      if (!window_ || event.window.windowID != SDL_GetWindowID(window_)) break;
      const WindowId id{event.window.windowID};
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MOVED:
          report_move(client, WindowPosition{event.window.data1, event.window.data2});
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          client.window_event(
              id, window::Resized{{static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)}});
          break;
        case SDL_WINDOWEVENT_LEAVE:
          pointer_.left_window();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          // Some window managers (openbox among them) offer to minimise
          // whatever the hints say; a bar that cannot be minimised comes back.
          if (!minimizable_) {
            TT_DEBUG(kTarget, "Window minimised by the window manager; restoring it");
            if (x_window_)
              x_window_->restore_without_focus();
            else
              SDL_RestoreWindow(window_);
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          client.window_event(id, window::Focused{});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          client.window_event(id, window::Unfocused{});
          break;
        case SDL_WINDOWEVENT_CLOSE:
          client.window_event(id, window::CloseRequested{});
          if (exit_on_close_request_) quit_ = true;
          break;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  if (pointer_.moving()) end_move_if_released(client);
  if (input) pacer_.input();
}

// True for the pointer's events.
bool SdlShell::handle_pointer_event(const XPointerEvent& event) {
  const auto at = [](int x, int y) { return ImVec2(static_cast<float>(x), static_cast<float>(y)); };
  switch (event.kind) {
    case XPointerEvent::Kind::Press:
      if (event.sent) break;
      pointer_.press(button_index(event.button), at(event.x, event.y), ScreenPoint{event.root_x, event.root_y});
      break;
    case XPointerEvent::Kind::Release:
      if (event.sent) break;  // ours, for SDL
      pointer_.release(button_index(event.button), at(event.x, event.y));
      break;
    case XPointerEvent::Kind::Enter:
      // Also the end of a grab (after a move): SDL may not report a motion
      // for it when it believes the pointer never left.
      pointer_.motion(at(event.x, event.y));
      break;
  }
  return true;
}

void SdlShell::draw_frame(LoopClient& client, bool must_show) {
  // Characters new to the last frame rebuild the atlas; NewFrame uploads it.
  const bool new_atlas = imgui_->between_frames();
  if (new_atlas) ImGui_ImplSDLRenderer_DestroyFontsTexture();
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  const PointerFrame pointer = pointer_.next_frame();
  io.MousePos = pointer.position.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
  for (int i = 0; i < kPointerButtons; ++i) io.MouseDown[i] = pointer.down[i];
  feed(io, keyboard_.next_frame());
  ImGui::NewFrame();
  client.draw(*this);
  ImGui::Render();
  apply_cursor();
  // Rendering and presenting are most of a frame's cost, the X server's too.
  const bool changed = shown_.replace(*ImGui::GetDrawData());
  if (!must_show && !new_atlas && !changed) {
    TT_TRACE(kTarget, "Frame not shown: it looks like the last one");
    return;
  }
  TT_TRACE(kTarget, "Frame shown");
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  SDL_RenderPresent(renderer_);
  // The renderer holds its own copy of the glyphs now.
  if (io.Fonts->TexPixelsRGBA32 || io.Fonts->TexPixelsAlpha8) io.Fonts->ClearTexData();
  if (!first_frame_drawn_) {
    first_frame_drawn_ = true;
    TT_DEBUG(kTarget, "First frame drawn");
  }
}

void SdlShell::apply_cursor() {
  const ImGuiMouseCursor shape = ImGui::GetMouseCursor();
  if (shape == cursor_shown_) return;
  cursor_shown_ = shape;
  if (shape == ImGuiMouseCursor_None) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  auto found = cursors_.find(shape);
  if (found == cursors_.end()) found = cursors_.emplace(shape, create_cursor(shape)).first;
  if (found->second) SDL_SetCursor(found->second);
  SDL_ShowCursor(SDL_ENABLE);
}

bool SdlShell::wait_for_input(std::optional<FramePacer::Clock::time_point> until) {
  using namespace std::chrono;
  const auto left = [&] {
    return until ? std::max(FramePacer::Clock::duration::zero(), *until - FramePacer::Clock::now())
                 : FramePacer::Clock::duration::zero();
  };
  if (x_fd_ < 0) {
    if (until) {
      SDL_WaitEventTimeout(nullptr, static_cast<int>(ceil<milliseconds>(left()).count()));
      return true;  // an event or the time is up: SDL does not say which
    }
    if (SDL_WaitEvent(nullptr)) return true;
    TT_ERROR(kTarget, "Waiting for window events failed: {}", SDL_GetError());
    return false;
  }
  // Pumping reads what Xlib holds and what the socket has; only then is an
  // empty queue a reason to sleep on the socket.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  const int fds[] = {x_fd_, wakeup_->fd()};
  std::optional<nanoseconds> limit;
  if (until) limit = duration_cast<nanoseconds>(left());
  // A signal ends the wait with nothing readable: SDL turns SIGTERM and
  // SIGINT into a quit event on the next pump, so the loop goes round.
  const auto readable = runtime::wait_readable(fds, limit);
  if (!readable) {
    TT_ERROR(kTarget, "Waiting for window events failed: {}", std::strerror(readable.error()));
    return false;
  }
  // Drained before the engine takes what is queued: a post after this
  // wakes the next wait.
  if ((*readable)[1]) wakeup_->drain();
  return true;
}

void SdlShell::handled(Handled what) {
  if (what.input) pacer_.input();
  if (what.background) pacer_.background(FramePacer::Clock::now());
}

bool SdlShell::frame_wanted() const {
  return pacer_.due(FramePacer::Clock::now()) || pointer_.pending() || keyboard_.pending();
}

void SdlShell::run(LoopClient& client) {
  pacer_.input();  // the first frame at once
  while (!quit_) {
    SDL_Event event;
    if (!frame_wanted() && !wait_for_input(pacer_.deadline())) break;
    while (!quit_ && SDL_PollEvent(&event)) handle_event(&event, client);
    if (quit_) break;
    handled(client.process());
    apply_resize();
    if (!frame_wanted()) continue;
    // Every button and key change gets a frame of its own, and after the
    // last one comes one more, for hover.
    const bool change = pointer_.pending() || keyboard_.pending();
    draw_frame(client, pacer_.for_input() || change);
    pacer_.drawn();
    if (change) pacer_.input(1);
    handled(client.process());
    apply_resize();
    // A text brought characters the fonts lacked: draw it again with them.
    if (imgui_->glyphs_pending()) pacer_.input(1);
  }
}

}  // namespace tarvox::ui
