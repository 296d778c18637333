// display_lost.hpp: the program's own answer to a broken X connection in
// Xlib (which SDL uses), from before the first connection is made.
#pragma once

namespace tarvox::ui {

// The exit status when the X server goes away under the program: it did not
// end by the user's choice, so not 0.
inline constexpr int kDisplayLostStatus = 1;

// Makes Xlib's I/O error handler ours: it logs ERROR "Lost the connection to
// the X server", gives standard output a moment to take the line and ends
// the process at once with kDisplayLostStatus. Xlib's default would call
// exit(), running static destructors under threads still at work. Call it
// before anything connects to the X server, and again after a library that
// may have set a handler of its own.
void install_display_lost_handler();

}  // namespace tarvox::ui
