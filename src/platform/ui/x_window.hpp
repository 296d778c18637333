// x_window.hpp: what the shell asks of the X server and the window manager
// for its window, over the Xlib connection and window SDL made.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace tarvox::ui {

// The pointer as the server has it, in root and window coordinates.
struct ServerPointer {
  bool same_screen = true;  // false: the coordinates are not ours, the button state still is
  int root_x = 0;
  int root_y = 0;
  int x = 0;
  int y = 0;
  bool left_down = false;
};

// A press, release or entry the window's own X events report; SDL's own
// numbers for the buttons (which are X's).
struct XPointerEvent {
  enum class Kind { Press, Release, Enter };
  Kind kind;
  unsigned button = 0;  // none for an entry
  int x = 0;
  int y = 0;
  int root_x = 0;
  int root_y = 0;
  bool sent = false;  // sent by a client (the release we tell the toolkit), not by the server
};

class XWindow {
 public:
  // The X window under an SDL window; none when SDL does not run on X11.
  static std::optional<XWindow> of(SDL_Window* window);

  // The connection's descriptor, for waiting on it.
  int connection_fd() const;
  // Adds the root window's property changes to what the connection hears:
  // the window manager's work on the desktop shows in them.
  void watch_root_properties();

  // Asks the server; a round trip.
  ServerPointer query_pointer() const;
  // The window's top-left corner on the root, from the server; none when it
  // cannot say.
  std::optional<std::pair<int, int>> root_position() const;

  // The Motif hints' window-manager functions: always move, the rest as
  // given. Keeps the decorations SDL set there.
  void set_functions(bool resizable, bool minimizable, bool closeable);

  // Asks the window manager not to give the window the focus when it maps
  // it (_NET_WM_USER_TIME 0): the bar opens beside a game that keeps the
  // keyboard. A click still focuses it.
  void map_without_focus();
  // Maps the window again after the window manager minimised it, without
  // the activation request SDL's restore makes (which window managers turn
  // into the focus or an attention flag); flushed.
  void restore_without_focus();
  // The bar never asks for attention: when the window manager flags it
  // (_NET_WM_STATE_DEMANDS_ATTENTION, as some do when a window comes back
  // from being minimised), asks it to drop the flag. For each X event of
  // the window; only a change of _NET_WM_STATE costs a round trip.
  void drop_attention_flag(const SDL_SysWMmsg& message);

  // Lets go of the pointer, asks the window manager to move the window by
  // the pointer's travel from the given root point, and tells the toolkit
  // the left button is up (at the given window point); flushed.
  void start_move(int root_x, int root_y, int window_x, int window_y);
  // Asks the window manager to stop a move; not flushed.
  void cancel_move(int root_x, int root_y);
  void flush();

  // Follows the window manager's frame around the window while it moves the
  // window interactively: some window managers (openbox) tell the window
  // where it is only when the move ends. Adds the root's substructure
  // events to what SDL selected there for that time, and takes them away.
  void follow_moves(bool on);
  // The window's top-left corner on the root when `message` reports a move
  // of its frame while followed; none for anything else.
  std::optional<std::pair<int, int>> frame_moved(const SDL_SysWMmsg& message) const;

  // A press, release or entry of this window from SDL's wrapping of an X
  // event; none for anything else and for another window's.
  std::optional<XPointerEvent> pointer_event(const SDL_SysWMmsg& message) const;

 private:
  XWindow(_XDisplay* display, unsigned long window);
  // A client message about the window, to the root, as the window-manager
  // standard has clients ask; not flushed.
  void send_to_window_manager(unsigned long type, std::initializer_list<long> data);
  void send_move_request(long direction, int root_x, int root_y);

  _XDisplay* display_;
  unsigned long window_;
  unsigned long state_atom_;      // _NET_WM_STATE
  unsigned long attention_atom_;  // _NET_WM_STATE_DEMANDS_ATTENTION
  // While following moves: the top-level window the window manager moves
  // (the window itself when it has no frame), and SDL's own mask on the root.
  unsigned long frame_ = 0;
  long root_mask_ = 0;
  bool following_ = false;
};

}  // namespace tarvox::ui
