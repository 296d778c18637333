// tab_button.cpp: the tab bar drawn with ImGui.
#include "views/components/tab_button.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/debug_text.hpp"
#include "platform/ui/imgui_context.hpp"
#include "views/app.hpp"
#include "views/components/box.hpp"
#include "views/components/class_icons.hpp"
#include "views/components/shown_text.hpp"
#include "views/sizing.hpp"

namespace tarvox {
namespace {

// Colours and shapes of the bar's parts.

constexpr Rgba kBarBackground = rgb(50, 50, 50);
constexpr BoxStyle kGearStyle{rgb(50, 50, 50), std::nullopt, 0, 2};
constexpr Rgba kGearText = rgb(200, 200, 200);
constexpr BoxStyle kTabActive{rgb(70, 100, 140), rgb(255, 193, 7), 1.5f, 2};
constexpr Rgba kTabActiveHovered = rgb(80, 120, 160);
constexpr BoxStyle kTabInactive{rgb(50, 50, 50), std::nullopt, 0, 2};
constexpr BoxStyle kTooltipStyle{rgb(60, 60, 60), rgb(100, 100, 100), 1, 4};
constexpr Rgba kTooltipText = rgb(240, 240, 240);
constexpr Rgba kDotBorder = rgb(255, 255, 255);

// Out of line: inlining the message's move into the queue makes g++ 12 warn
// about variant members it cannot see initialised.
[[gnu::noinline]] void send(ui::Dispatch<Message>& dispatch, Message message) { dispatch(std::move(message)); }

float line_width(ImFont* f, std::string_view text) {
  return f->CalcTextSizeA(TOOLTIP_TEXT_SIZE, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void draw_tooltip(const Rect& tab, ImVec2 origin, std::string_view text) {
  ImFont* f = ui::font(TOOLTIP_TEXT_SIZE);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The window's corner in the bar's coordinates.
  const Rect window{-origin.x, -origin.y, display.x, display.y};
  const std::string line = tooltip_line(text, window.width - 2 * (TOOLTIP_OUTER + TOOLTIP_PADDING));
  const Rect box = tooltip_rect(tab, ImVec2(line_width(f, line), TOOLTIP_TEXT_SIZE), window);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  draw_box(list, origin, box, kTooltipStyle);
  list->AddText(f, TOOLTIP_TEXT_SIZE, at(origin, box.x + TOOLTIP_PADDING, box.y + TOOLTIP_PADDING), color(kTooltipText),
                line.data(), line.data() + line.size());
}

// One tab; true while the pointer is over it.
bool draw_tab(const TarvoxTabs& state, const TabInstance& tab, const Rect& r, ImVec2 origin,
              ui::Dispatch<Message>& dispatch) {
  ImGui::SetCursorScreenPos(at(origin, r.x, r.y));
  // On the press, as soon as the hand asks: nothing waits for the release.
  const bool pressed = ImGui::InvisibleButton("##tab", ImVec2(r.width, r.height), ImGuiButtonFlags_PressedOnClick);
  const bool hovered = ImGui::IsItemHovered();

  ImDrawList* list = ImGui::GetWindowDrawList();
  BoxStyle style = tab.active ? kTabActive : kTabInactive;
  if (tab.active && hovered && !ImGui::IsItemActive()) style.background = kTabActiveHovered;
  draw_box(list, origin, r, style);

  const ImageHandle picture = class_icon(detect_class(tab.title));
  const Rect icon = icon_rect(r);
  list->AddImage(dispatch.texture(picture), at(origin, icon.x, icon.y), at(origin, icon.right(), icon.bottom()));

  if (const auto dot = tab_color(state, tab)) draw_box(list, origin, dot_rect(r), BoxStyle{*dot, kDotBorder, 1, 4});

  // Prepared on every frame, so its characters are in the fonts before the
  // pointer first comes: the tooltip never shows a stand-in glyph.
  const std::string_view tip = shown_text(tab.char_name ? *tab.char_name : tab.title, TOOLTIP_TEXT_SIZE);
  if (hovered) draw_tooltip(r, origin, tip);
  if (pressed) send(dispatch, msg::TabClicked{tab.id});
  return hovered;
}

bool draw_gear(bool open, const Rect& r, ImVec2 origin, ui::Dispatch<Message>& dispatch) {
  ImGui::SetCursorScreenPos(at(origin, r.x, r.y));
  const bool pressed = ImGui::InvisibleButton("##gear", ImVec2(r.width, r.height));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  draw_box(list, origin, r, kGearStyle);

  const char* glyph = open ? "▲" : "⚙";
  ImFont* f = ui::font(GEAR_TEXT_SIZE);
  const ImVec2 size = f->CalcTextSizeA(GEAR_TEXT_SIZE, FLT_MAX, 0.0f, glyph);
  list->AddText(f, GEAR_TEXT_SIZE, at(origin, r.x + (r.width - size.x) / 2, r.y + (r.height - size.y) / 2),
                color(kGearText), glyph);

  if (pressed) {
    if (open)
      send(dispatch, msg::Settings{settings_msg::ClosePanel{}});
    else
      send(dispatch, msg::Settings{settings_msg::OpenPanel{}});
  }
  return hovered;
}

}  // namespace

std::string tooltip_line(std::string_view text, float width) {
  ImFont* f = ui::font(TOOLTIP_TEXT_SIZE);
  if (line_width(f, text) <= width) return std::string(text);
  static constexpr std::string_view kEllipsis = "…";
  // The longest start of the text, cut between characters, that fits with
  // the ellipsis after it.
  std::vector<std::size_t> cuts{0};
  for (std::size_t i = 0; i < text.size();) {
    (void)text::decode_utf8(text, i);
    cuts.push_back(i);
  }
  std::string line;
  const auto fits = [&](std::size_t cut) {
    line.assign(text.substr(0, cut));
    line += kEllipsis;
    return line_width(f, line) <= width;
  };
  std::size_t lo = 0, hi = cuts.size() - 1;  // cuts[lo] fits (or is empty); cuts[hi] is the whole, which does not
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    (fits(cuts[mid]) ? lo : hi) = mid;
  }
  line.assign(text.substr(0, cuts[lo]));
  line += kEllipsis;
  return line;
}

float bar_container_width(std::size_t tab_count, bool panel_open) {
  const float w = bar_width_for(tab_count);
  return panel_open ? std::max(w, PANEL_MIN_WIDTH) : w;
}

BarLayout bar_layout(std::size_t tab_count, bool panel_open) {
  BarLayout layout;
  const float width = bar_container_width(tab_count, panel_open);
  layout.bar = {0, 0, width, BAR_HEIGHT};
  // The row is as high as its tallest child and sits at the top of the bar.
  const float row_height = TAB_WIDTH;
  for (std::size_t i = 0; i < tab_count; ++i)
    layout.tabs.push_back({TAB_WIDTH * static_cast<float>(i), 0, TAB_WIDTH, row_height});
  layout.gear = {width - GEAR_WIDTH, 0, GEAR_WIDTH, row_height};
  return layout;
}

Rect dot_rect(const Rect& tab) {
  return {tab.right() - DOT_INSET - DOT_SIZE, tab.bottom() - DOT_INSET - DOT_SIZE, DOT_SIZE, DOT_SIZE};
}

Rect icon_rect(const Rect& tab) {
  const float w = std::min(ICON_SIZE, tab.width);
  const float h = std::min(ICON_SIZE, tab.height);
  return {tab.x + (tab.width - w) / 2, tab.y + (tab.height - h) / 2, w, h};
}

Rect tooltip_rect(const Rect& anchor, ImVec2 text_size, const Rect& window) {
  const float box_w = text_size.x + 2 * TOOLTIP_PADDING;
  const float box_h = text_size.y + 2 * TOOLTIP_PADDING;
  const float outer_w = box_w + 2 * TOOLTIP_OUTER;
  const float outer_h = box_h + 2 * TOOLTIP_OUTER;
  // Centred below the tab, then pushed back inside the window.
  float x = anchor.x + anchor.width / 2 - outer_w / 2;
  float y = anchor.bottom() + TOOLTIP_GAP;
  if (x < window.x)
    x = window.x;
  else if (x + outer_w > window.right())
    x = window.right() - outer_w;
  if (y + outer_h > window.bottom()) y = window.bottom() - outer_h;
  // Taller than the window: its start stays in view.
  if (y < window.y) y = window.y;
  return {x + TOOLTIP_OUTER, y + TOOLTIP_OUTER, box_w, box_h};
}

std::optional<Rgba> tab_color(const TarvoxTabs& state, const TabInstance& tab) {
  if (!tab.char_name || state.character_colors.empty()) return std::nullopt;
  const auto it = state.character_colors.find(*tab.char_name);
  if (it == state.character_colors.end()) return std::nullopt;
  return palette_color(it->second);
}

void tab_bar(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch) {
  const bool open = state.settings.open;
  const BarLayout layout = bar_layout(state.tabs.size(), open);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The window is whole pixels (129.5 wide is 130) and, for a moment after
  // the panel closes, still as tall as it was: the ground runs to its edges.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float ground_width = std::max(layout.bar.width, display.x - origin.x);
  const float ground_height = open ? layout.bar.height : std::max(layout.bar.height, display.y - origin.y);
  list->AddRectFilled(origin, at(origin, ground_width, ground_height), color(kBarBackground));

  ImGui::PushID("tab_bar");
  bool over_button = false;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    over_button |= draw_tab(state, state.tabs[i], layout.tabs[i], origin, dispatch);
    ImGui::PopID();
  }
  over_button |= draw_gear(open, layout.gear, origin, dispatch);
  ImGui::PopID();

  // The drag area: a left press on the bar that no button takes.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImVec2 local(mouse.x - origin.x, mouse.y - origin.y);
  if (!over_button && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && layout.bar.contains(local) &&
      ImGui::IsWindowHovered())
    send(dispatch, msg::DragStarted{});

  ImGui::SetCursorScreenPos(at(origin, 0, layout.bar.height));
}

}  // namespace tarvox
