// imgui_context.cpp: ImGui context, style and the embedded font.
#include "platform/ui/imgui_context.hpp"

#include <imgui_internal.h>

#include <cmath>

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

  io.UserData = this;  // for drawn_text and need_glyphs
  fonts_ = std::make_unique<FontAtlas>(settings);
  texts_ = std::make_unique<DrawnTexts>(*fonts_);
}

ImguiContext::~ImguiContext() {
  texts_.reset();
  fonts_.reset();
  if (context_) ImGui::DestroyContext(context_);
}

bool ImguiContext::between_frames() {
  texts_->forget_unused();
  return fonts_->rebuild();
}

namespace {

ImguiContext* current() {
  if (!ImGui::GetCurrentContext()) return nullptr;
  return static_cast<ImguiContext*>(ImGui::GetIO().UserData);
}

}  // namespace

std::string_view drawn_text(std::string_view text, std::size_t max_bytes, float size) {
  ImguiContext* context = current();
  return context ? context->texts().get(text, max_bytes, size) : text;
}

void need_glyphs(std::string_view text, float size) {
  if (ImguiContext* context = current()) context->fonts().need(text, context->fonts().slot_of(size));
}

void ImguiContext::move_focus_if_asked() {
  if (!focus_next_) return;
  focus_next_ = false;
  ImGuiContext& g = *GImGui;
  if (g.NavWindow == nullptr) return;
  // ImGui's own Tab, pressed while no input is active (as right after Enter
  // let go of one), starts over at the first input. This is its forward
  // tabbing from the input that had the focus; past the last it wraps.
  g.NavTabbingDir = +1;
  ImGui::NavMoveRequestSubmit(ImGuiDir_None, ImGuiDir_Down, ImGuiNavMoveFlags_Tabbing,
                              ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  g.NavTabbingResultFirst.Clear();
  g.NavTabbingCounter = -1;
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
  if (ImguiContext* context = current()) context->move_focus_if_asked();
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
