// sdl_shell.cpp: SDL2 window, software renderer and the sleeping event loop.
#include "platform/ui/sdl_shell.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "logging/log.hpp"

namespace tarvox::ui {
namespace {

constexpr auto kTarget = "tarvox_tabs::ui";
// Wide enough for any bar; SDL has no way to say "no maximum" once one is set.
constexpr int kNoLimit = 16384;

// A logical length in pixels: rounded half away from zero, at least 1.
int to_pixels(float logical) { return std::max(1, static_cast<int>(std::lround(logical))); }

int button_index(std::uint8_t button) {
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
    x = primary.x + static_cast<int>(std::lround(at.x));
    y = primary.y + static_cast<int>(std::lround(at.y));
  }

  Uint32 flags = settings.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (!settings.decorations) flags |= SDL_WINDOW_BORDERLESS;
  if (settings.always_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  exit_on_close_request_ = settings.exit_on_close_request;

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

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) return std::unexpected(Error{Error::Kind::Renderer, SDL_GetError()});

  imgui_ = std::make_unique<ImguiContext>(settings_);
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

std::function<void()> SdlShell::waker() const {
  const std::uint32_t type = wake_event_;
  return [type, wakeup = wakeup_] {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);  // thread-safe; a full queue wakes the loop anyway
    wakeup->signal();
  };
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
  SDL_SetWindowSize(window_, pending_size_->first, pending_size_->second);
  pending_size_.reset();
}

void SdlShell::start_drag(WindowId id) {
  if (!window_ || id.value != SDL_GetWindowID(window_)) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
    TT_WARN(kTarget, "Window move not available: {}", SDL_GetError());
    return;
  }
  Display* display = info.info.x11.display;
  // The window manager can only take the pointer once we let go of it.
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(display, CurrentTime);
  // The window manager moves the window by the pointer's travel from these
  // coordinates, so they must be the press's: the pointer may be far from it
  // by the time this runs.
  int root_x = 0, root_y = 0;
  if (press_root_) {
    root_x = press_root_->first;
    root_y = press_root_->second;
  } else {
    SDL_GetGlobalMouseState(&root_x, &root_y);
  }

  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = info.info.x11.window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = root_x;
  event.xclient.data.l[1] = root_y;
  event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);

  // The real release goes to the window manager, so SDL would go on thinking
  // the button is held and swallow the next press: tell it the button is up.
  int window_x = 0, window_y = 0;
  SDL_GetWindowPosition(window_, &window_x, &window_y);
  XEvent release{};
  release.xbutton.type = ButtonRelease;
  release.xbutton.display = display;
  release.xbutton.window = info.info.x11.window;
  release.xbutton.root = DefaultRootWindow(display);
  release.xbutton.time = CurrentTime;
  release.xbutton.x = root_x - window_x;
  release.xbutton.y = root_y - window_y;
  release.xbutton.x_root = root_x;
  release.xbutton.y_root = root_y;
  release.xbutton.state = Button1Mask;
  release.xbutton.button = Button1;
  release.xbutton.same_screen = True;
  XSendEvent(display, info.info.x11.window, False, ButtonReleaseMask, &release);
  XFlush(display);

  // The release goes to the window manager; the widgets see it now.
  for (int i = 0; i < 3; ++i) mouse_down_[i] = mouse_pressed_[i] = false;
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

bool SdlShell::handle_event(const void* raw, LoopClient& client) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  if (event.type == wake_event_) return false;
  ImGui_ImplSDL2_ProcessEvent(&event);
  switch (event.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_MOUSEMOTION:
      mouse_pos_ = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
      mouse_pos_ = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
      if (int i = button_index(event.button.button); i >= 0) mouse_down_[i] = mouse_pressed_[i] = true;
      if (!press_pos_) press_pos_ = mouse_pos_;
      if (event.button.button == SDL_BUTTON_LEFT && window_) {
        int window_x = 0, window_y = 0;
        SDL_GetWindowPosition(window_, &window_x, &window_y);
        press_root_ = {window_x + event.button.x, window_y + event.button.y};
      }
      break;
    case SDL_MOUSEBUTTONUP:
      mouse_pos_ = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
      if (int i = button_index(event.button.button); i >= 0) mouse_down_[i] = false;
      break;
    case SDL_WINDOWEVENT: {
      if (!window_ || event.window.windowID != SDL_GetWindowID(window_)) break;
      const WindowId id{event.window.windowID};
      switch (event.window.event) {
        case SDL_WINDOWEVENT_MOVED:
          client.window_event(
              id, window::Moved{{static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)}});
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          client.window_event(
              id, window::Resized{{static_cast<float>(event.window.data1), static_cast<float>(event.window.data2)}});
          break;
        case SDL_WINDOWEVENT_LEAVE:
          mouse_pos_.reset();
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
  return true;
}

void SdlShell::draw_frame(LoopClient& client) {
  // Characters new to the last frame rebuild the atlas; NewFrame uploads it.
  if (imgui_->between_frames()) ImGui_ImplSDLRenderer_DestroyFontsTexture();
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = press_pos_.value_or(mouse_pos_.value_or(ImVec2(-FLT_MAX, -FLT_MAX)));
  press_pos_.reset();
  for (int i = 0; i < 3; ++i) {
    // A press and release within one frame still counts as held for it.
    io.MouseDown[i] = mouse_pressed_[i] || mouse_down_[i];
    mouse_pressed_[i] = false;
  }
  imgui_->prepare_frame();
  ImGui::NewFrame();
  client.draw(*this);
  ImGui::Render();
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

// Sleeps until an event or a wake-up arrives; false when waiting failed.
bool SdlShell::wait_for_input() {
  if (x_fd_ < 0 && window_ && wakeup_->fd() >= 0) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
      x_fd_ = ConnectionNumber(info.info.x11.display);
  }
  if (x_fd_ < 0) {
    if (SDL_WaitEvent(nullptr)) return true;
    TT_ERROR(kTarget, "Waiting for window events failed: {}", SDL_GetError());
    return false;
  }
  // Pumping reads what Xlib holds and what the socket has; only then is an
  // empty queue a reason to sleep on the socket.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  pollfd fds[2] = {{x_fd_, POLLIN, 0}, {wakeup_->fd(), POLLIN, 0}};
  if (poll(fds, 2, -1) < 0) {
    // A signal: SDL turns SIGTERM and SIGINT into a quit event on the next
    // pump, so the loop must go round rather than sleep again.
    if (errno == EINTR) return true;
    TT_ERROR(kTarget, "Waiting for window events failed: {}", std::strerror(errno));
    return false;
  }
  if (fds[1].revents & POLLIN) wakeup_->drain();
  return true;
}

void SdlShell::run(LoopClient& client) {
  // ImGui settles hover and tooltips a frame after an input: draw twice.
  constexpr int kFramesPerChange = 2;
  int frames_owed = kFramesPerChange;
  while (!quit_) {
    SDL_Event event;
    bool input = false;
    if (frames_owed == 0 && !wait_for_input()) break;
    while (!quit_ && SDL_PollEvent(&event)) input = handle_event(&event, client) || input;
    if (quit_) break;
    if (client.process() || input) frames_owed = std::max(frames_owed, kFramesPerChange);
    apply_resize();
    if (frames_owed > 0) {
      draw_frame(client);
      --frames_owed;
      if (client.process()) frames_owed = kFramesPerChange;
      apply_resize();
      // A text brought characters the fonts lacked: draw it again with them.
      if (imgui_->glyphs_pending()) frames_owed = std::max(frames_owed, 1);
    }
  }
}

}  // namespace tarvox::ui
