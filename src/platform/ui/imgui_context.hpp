// imgui_context.hpp: one Dear ImGui context set up the way every window of
// the shell draws: fonts at each text size that grow with the texts drawn,
// no antialiasing, no ini file. Also used on its own by headless view tests.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/ui/drawn_text.hpp"
#include "platform/ui/font_atlas.hpp"
#include "platform/ui/settings.hpp"

namespace tarvox::ui {

class ImguiContext {
 public:
  explicit ImguiContext(const AppSettings& settings);
  ~ImguiContext();
  ImguiContext(const ImguiContext&) = delete;
  ImguiContext& operator=(const ImguiContext&) = delete;

  // Moves the keyboard focus to the next text input, in the order they are
  // drawn and wrapping at the end, in the next frame (begin_root_window).
  void request_focus_next() { focus_next_ = true; }
  // Carries out a focus move asked for; begin_root_window calls it.
  void move_focus_if_asked();
  // Between two frames: adds the characters the last frame's texts brought
  // to the font atlas. True when the atlas was built again, so its texture
  // must be uploaded again.
  bool between_frames();
  // Characters wait for the next frame's atlas.
  bool glyphs_pending() const { return fonts_->pending(); }

  FontAtlas& fonts() { return *fonts_; }
  DrawnTexts& texts() { return *texts_; }

 private:
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<FontAtlas> fonts_;
  std::unique_ptr<DrawnTexts> texts_;
  bool focus_next_ = false;
};

// The window that holds a view's widgets: the whole display, no decoration,
// no padding or spacing of its own. Between NewFrame and Render; a focus
// move asked for takes effect here.
void begin_root_window();
void end_root_window();

// The loaded font closest to `size` (the default font when none is loaded).
ImFont* font(float size);

// The glyph ranges the fonts carry from the start: Latin-1 (Spanish
// accents, ×) and the few symbols the bar and the panel show.
const ImWchar* glyph_ranges();

// A name or a title as the current window draws it at `size`: cut to
// `max_bytes` bytes (with an ellipsis), in visual order with Arabic letters
// joined; its characters are in the font of that size from the next frame
// on. Valid until the next frame; the text itself when no ImguiContext is
// current.
std::string_view drawn_text(std::string_view text, std::size_t max_bytes, float size);
// Notes the characters of a text that ImGui draws as it is at `size` (an
// input's value).
void need_glyphs(std::string_view text, float size);

}  // namespace tarvox::ui
