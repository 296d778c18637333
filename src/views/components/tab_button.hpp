// tab_button.hpp: the tab bar: one tab per game window (class picture,
// colour dot, tooltip), the gear button and the drag area around them.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dispatch.hpp"
#include "views/components/color_palette.hpp"
#include "views/messages.hpp"

namespace tarvox {

struct TarvoxTabs;

// A rectangle in logical pixels, relative to the bar's top-left corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float right() const { return x + width; }
  float bottom() const { return y + height; }
  bool contains(ImVec2 p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
  bool operator==(const Rect&) const = default;
};

inline constexpr float ICON_SIZE = 32.0f;  // the class pictures' own size
inline constexpr float DOT_SIZE = 8.0f;
inline constexpr float DOT_INSET = 1.0f;      // from the tab's right and bottom edges
inline constexpr float TOOLTIP_GAP = 2.0f;    // between the tab and the tooltip
inline constexpr float TOOLTIP_OUTER = 5.0f;  // room kept around the tooltip box
inline constexpr float TOOLTIP_PADDING = 4.0f;
inline constexpr float TOOLTIP_TEXT_SIZE = 11.0f;
inline constexpr float GEAR_TEXT_SIZE = 14.0f;

// Where the bar's parts go for `tab_count` tabs.
struct BarLayout {
  Rect bar;                // the bar container and its drag area
  std::vector<Rect> tabs;  // 35 x 35 each, side by side from the left
  Rect gear;               // 24.5 x 35 at the right end
};
BarLayout bar_layout(std::size_t tab_count, bool panel_open);

// The bar's width: 35 per tab plus 24.5, at least 270 while the panel is open.
float bar_container_width(std::size_t tab_count, bool panel_open);

// The 8 x 8 colour dot, 1 from the tab's right and bottom edges.
Rect dot_rect(const Rect& tab);
// The picture inside a tab: centred, never enlarged.
Rect icon_rect(const Rect& tab);
// The tooltip box for a text of `text_size` below `anchor`, kept within
// `window` (both in the same coordinates).
Rect tooltip_rect(const Rect& anchor, ImVec2 text_size, const Rect& window);

// A tooltip's text as drawn: one line no wider than `width`. A text that
// does not fit is cut at a character boundary and ends with "…". Needs a
// current ImGui context for the font.
std::string tooltip_line(std::string_view text, float width);

// The colour dot of a tab, if its character has a palette colour.
std::optional<Rgba> tab_color(const TarvoxTabs& state, const TabInstance& tab);

// Draws the bar at the cursor; widget messages go to `dispatch`.
void tab_bar(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch);

}  // namespace tarvox
