// x_window.cpp: the shell's Xlib calls: pointer queries, the move request,
// the window-manager functions and the window's own pointer events.
#include "platform/ui/x_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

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

void XWindow::send_move_request(long direction, int root_x, int root_y) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(display_, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = root_x;
  event.xclient.data.l[1] = root_y;
  event.xclient.data.l[2] = direction;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // a normal application
  XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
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
                           b.button, b.x, b.y, b.x_root, b.y_root, b.send_event != False};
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
