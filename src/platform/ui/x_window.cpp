// x_window.cpp: the shell's Xlib calls: pointer queries, the move request,
// the window-manager functions and the window's own pointer events.
#include "platform/ui/x_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>

namespace tarvox::ui {
namespace {

// The window-manager functions of the Motif hints; SDL sets only the
// decorations, which leaves the window manager offering every function.
constexpr unsigned long kMwmHintsFunctions = 1UL << 0;
constexpr unsigned long kMwmFuncResize = 1UL << 1;
constexpr unsigned long kMwmFuncMove = 1UL << 2;
constexpr unsigned long kMwmFuncMinimize = 1UL << 3;
constexpr unsigned long kMwmFuncMaximize = 1UL << 4;
constexpr unsigned long kMwmFuncClose = 1UL << 5;

// Directions of _NET_WM_MOVERESIZE.
constexpr long kMoveResizeMove = 8;
constexpr long kMoveResizeCancel = 11;

}  // namespace

std::optional<XWindow> XWindow::of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return XWindow(info.info.x11.display, info.info.x11.window);
}

XWindow::XWindow(_XDisplay* display, unsigned long window)
    : display_(display),
      window_(window),
      state_atom_(XInternAtom(display, "_NET_WM_STATE", False)),
      attention_atom_(XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False)) {}

int XWindow::connection_fd() const { return ConnectionNumber(display_); }

void XWindow::watch_root_properties() {
  const Window root = DefaultRootWindow(display_);
  // The mask is this connection's own: keep what SDL selected there.
  XWindowAttributes attributes{};
  const long selected = XGetWindowAttributes(display_, root, &attributes) != 0 ? attributes.your_event_mask : 0;
  XSelectInput(display_, root, selected | PropertyChangeMask);
}

ServerPointer XWindow::query_pointer() const {
  Window root = None, child = None;
  ServerPointer pointer;
  unsigned int mask = 0;
  pointer.same_screen = XQueryPointer(display_, window_, &root, &child, &pointer.root_x, &pointer.root_y, &pointer.x,
                                      &pointer.y, &mask) != False;
  pointer.left_down = (mask & Button1Mask) != 0;
  return pointer;
}

std::optional<std::pair<int, int>> XWindow::root_position() const {
  int x = 0, y = 0;
  Window child = None;
  if (XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child) == False)
    return std::nullopt;
  return std::pair{x, y};
}

void XWindow::set_functions(bool resizable, bool minimizable, bool closeable) {
  const Atom hints_atom = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  // flags, functions, decorations, input mode, status
  unsigned long hints[5] = {0, 0, 0, 0, 0};
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, hints_atom, 0, 5, False, hints_atom, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 32)
      for (unsigned long i = 0; i < std::min<unsigned long>(count, 5); ++i)
        hints[i] = reinterpret_cast<unsigned long*>(data)[i];
    XFree(data);
  }
  hints[0] |= kMwmHintsFunctions;
  hints[1] = kMwmFuncMove;  // the bar moves itself through the window manager
  if (resizable) hints[1] |= kMwmFuncResize | kMwmFuncMaximize;
  if (minimizable) hints[1] |= kMwmFuncMinimize;
  if (closeable) hints[1] |= kMwmFuncClose;
  XChangeProperty(display_, window_, hints_atom, hints_atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}

void XWindow::map_without_focus() {
  const Atom user_time = XInternAtom(display_, "_NET_WM_USER_TIME", False);
  // "No user interaction yet": the window manager leaves the focus where it is.
  const unsigned long never = 0;
  XChangeProperty(display_, window_, user_time, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&never), 1);
}

void XWindow::restore_without_focus() {
  // SDL has stamped the window with the time of the last click on it since.
  map_without_focus();
  // Window managers that take it (openbox) bring an iconic window back on
  // this without activating it, as they do on the map request below.
  send_to_window_manager(XInternAtom(display_, "WM_CHANGE_STATE", False), {NormalState});
  XMapWindow(display_, window_);
  XFlush(display_);
}

void XWindow::drop_attention_flag(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  if (event.type != PropertyNotify || event.xproperty.window != window_ || event.xproperty.atom != state_atom_) return;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool flagged = false;
  if (XGetWindowProperty(display_, window_, state_atom_, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    if (format == 32)
      for (unsigned long i = 0; i < count; ++i) flagged |= reinterpret_cast<const Atom*>(data)[i] == attention_atom_;
    XFree(data);
  }
  if (!flagged) return;
  constexpr long kRemove = 0, kApplication = 1;
  send_to_window_manager(state_atom_, {kRemove, static_cast<long>(attention_atom_), 0, kApplication});
  XFlush(display_);
}

void XWindow::send_to_window_manager(unsigned long type, std::initializer_list<long> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), event.xclient.data.l);
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void XWindow::send_move_request(long direction, int root_x, int root_y) {
  constexpr long kApplication = 1;  // a normal application asks
  send_to_window_manager(XInternAtom(display_, "_NET_WM_MOVERESIZE", False),
                         {root_x, root_y, direction, Button1, kApplication});
}

void XWindow::start_move(int root_x, int root_y, int window_x, int window_y) {
  // The window manager can only take the pointer once we let go of it.
  XUngrabPointer(display_, CurrentTime);
  send_move_request(kMoveResizeMove, root_x, root_y);

  // The real release goes to the window manager, so SDL would go on thinking
  // the button is held and grab the pointer again: tell it the button is up.
  XEvent release{};
  release.xbutton.type = ButtonRelease;
  release.xbutton.display = display_;
  release.xbutton.window = window_;
  release.xbutton.root = DefaultRootWindow(display_);
  release.xbutton.time = CurrentTime;
  release.xbutton.x = window_x;
  release.xbutton.y = window_y;
  release.xbutton.x_root = root_x;
  release.xbutton.y_root = root_y;
  release.xbutton.state = Button1Mask;
  release.xbutton.button = Button1;
  release.xbutton.same_screen = True;
  XSendEvent(display_, window_, False, ButtonReleaseMask, &release);
  XFlush(display_);
}

void XWindow::cancel_move(int root_x, int root_y) { send_move_request(kMoveResizeCancel, root_x, root_y); }

void XWindow::follow_moves(bool on) {
  if (on == following_) return;
  const Window root = DefaultRootWindow(display_);
  if (on) {
    // Our own window exists, so walking up from it asks nothing of a window
    // that may be gone.
    Window at = window_;
    for (;;) {
      Window found_root = None, parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display_, at, &found_root, &parent, &children, &count) == 0) break;
      if (children) XFree(children);
      if (parent == None || parent == found_root) break;
      at = parent;
    }
    frame_ = at;
    XWindowAttributes attributes;
    root_mask_ = XGetWindowAttributes(display_, root, &attributes) != 0 ? attributes.your_event_mask : 0;
    XSelectInput(display_, root, root_mask_ | SubstructureNotifyMask);
  } else {
    XSelectInput(display_, root, root_mask_);
  }
  following_ = on;
}

std::optional<std::pair<int, int>> XWindow::frame_moved(const SDL_SysWMmsg& message) const {
  if (!following_ || message.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& event = message.msg.x11.event;
  if (event.type != ConfigureNotify || event.xconfigure.window != frame_) return std::nullopt;
  return root_position();
}

void XWindow::flush() { XFlush(display_); }

std::optional<XPointerEvent> XWindow::pointer_event(const SDL_SysWMmsg& message) const {
  if (message.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& event = message.msg.x11.event;
  if (event.xany.window != window_) return std::nullopt;
  switch (event.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      return XPointerEvent{event.type == ButtonPress ? XPointerEvent::Kind::Press : XPointerEvent::Kind::Release,
                           b.button,
                           b.x,
                           b.y,
                           b.x_root,
                           b.y_root,
                           b.send_event != False};
    }
    case EnterNotify: {
      const XCrossingEvent& c = event.xcrossing;
      return XPointerEvent{XPointerEvent::Kind::Enter, 0, c.x, c.y, c.x_root, c.y_root, c.send_event != False};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tarvox::ui
