// imgui_context.cpp: ImGui context, style and the embedded font.
#include "platform/ui/imgui_context.hpp"

#include <cmath>
#include <cstddef>

extern "C" const unsigned char tt_font_dejavu_sans[];
extern "C" const std::size_t tt_font_dejavu_sans_size;

namespace tarvox::ui {

const ImWchar* glyph_ranges() {
  static const ImWchar ranges[] = {
      0x0020, 0x00FF,  // Basic Latin and Latin-1: accents, ñ, ¿ ¡, ×
      0x2010, 0x2027,  // dashes, quotes, bullet, ellipsis
      0x2190, 0x2193,  // arrows
      0x22EE, 0x22EE,  // ⋮
      0x25A0, 0x25CF,  // ▲ ○ ● and their neighbours
      0x2699, 0x2699,  // ⚙
      0,
  };
  return ranges;
}

ImguiContext::ImguiContext(const AppSettings& settings) {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the UI's own is written to disk
  io.LogFilename = nullptr;
  io.ConfigInputTextCursorBlink = false;  // a blinking cursor would need a timer

  ImGuiStyle& style = ImGui::GetStyle();
  style.AntiAliasedLines = settings.antialiasing;
  style.AntiAliasedLinesUseTex = settings.antialiasing;
  style.AntiAliasedFill = settings.antialiasing;
  style.WindowPadding = ImVec2(0, 0);
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  style.ItemSpacing = ImVec2(0, 0);

  // Load the default size first so it is the default font. ImGui would copy
  // the 740 KB file once per size unless the atlas owns the data, so it is
  // told it does while it rasterises, and let go of it before it could free
  // the embedded bytes.
  ImFontConfig config;
  config.FontDataOwnedByAtlas = true;
  config.OversampleH = 1;
  config.OversampleV = 1;
  config.PixelSnapH = true;
  void* data = const_cast<unsigned char*>(tt_font_dejavu_sans);
  const int size = static_cast<int>(tt_font_dejavu_sans_size);
  io.FontDefault = io.Fonts->AddFontFromMemoryTTF(data, size, settings.default_text_size, &config, glyph_ranges());
  for (float s : settings.text_sizes)
    if (s != settings.default_text_size) io.Fonts->AddFontFromMemoryTTF(data, size, s, &config, glyph_ranges());
  io.Fonts->Build();
  for (ImFontConfig& font : io.Fonts->ConfigData) font.FontDataOwnedByAtlas = false;
  io.Fonts->ClearInputData();  // the glyphs are in the atlas now
}

ImguiContext::~ImguiContext() {
  if (context_) ImGui::DestroyContext(context_);
}

bool ImguiContext::prepare_frame() {
  if (tab_frames_ == 0) return false;
  ImGuiIO& io = ImGui::GetIO();
  const int key = io.KeyMap[ImGuiKey_Tab];
  if (key < 0 || key >= static_cast<int>(IM_ARRAYSIZE(io.KeysDown))) {
    tab_frames_ = 0;
    return false;
  }
  if (tab_frames_ == 2) {
    tab_was_down_ = io.KeysDown[key];
    io.KeysDown[key] = true;  // pressed in this frame
  } else {
    io.KeysDown[key] = tab_was_down_;  // and released in the next
  }
  --tab_frames_;
  return tab_frames_ > 0;
}

void begin_root_window() {
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                     ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##root", nullptr, flags);
}

void end_root_window() {
  ImGui::End();
  ImGui::PopStyleVar(3);
}

ImFont* font(float size) {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  ImFont* best = ImGui::GetIO().FontDefault;
  float best_distance = INFINITY;
  for (ImFont* f : atlas->Fonts) {
    const float distance = std::fabs(f->FontSize - size);
    if (distance < best_distance) {
      best = f;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace tarvox::ui
