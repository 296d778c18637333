// imgui_context.hpp: one Dear ImGui context set up the way every window of
// the shell draws: embedded fonts at each text size, no antialiasing, no ini
// file. Also used on its own by headless view tests.
#pragma once

#include <imgui.h>

#include "platform/ui/settings.hpp"

namespace tarvox::ui {

class ImguiContext {
 public:
  explicit ImguiContext(const AppSettings& settings);
  ~ImguiContext();
  ImguiContext(const ImguiContext&) = delete;
  ImguiContext& operator=(const ImguiContext&) = delete;

  // Moves the keyboard focus to the next focusable widget by a Tab press
  // spread over the next two frames.
  void request_focus_next() { tab_frames_ = 2; }
  // Call right before ImGui::NewFrame; true while an injected key still needs a frame.
  bool prepare_frame();

 private:
  ImGuiContext* context_ = nullptr;
  int tab_frames_ = 0;
  bool tab_was_down_ = false;
};

// The window that holds a view's widgets: the whole display, no decoration,
// no padding or spacing of its own. Between NewFrame and Render.
void begin_root_window();
void end_root_window();

// The loaded font closest to `size` (the default font when none is loaded).
ImFont* font(float size);

// The glyph ranges the fonts carry: Latin-1 (Spanish accents, ×) and the
// few symbols the bar and the panel show.
const ImWchar* glyph_ranges();

}  // namespace tarvox::ui
