// display_lost.cpp: the Xlib I/O error handler.
#include "platform/ui/display_lost.hpp"

#include <X11/Xlib.h>

#include "logging/end_process.hpp"
#include "logging/log.hpp"

namespace tarvox::ui {
namespace {

// Must not return: Xlib ends the process itself when it does.
int on_display_lost(Display*) {
  TT_ERROR("tarvox_tabs::ui", "Lost the connection to the X server");
  end_process(kDisplayLostStatus);
}

}  // namespace

void install_display_lost_handler() { XSetIOErrorHandler(&on_display_lost); }

}  // namespace tarvox::ui
