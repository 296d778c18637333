// box.hpp: the rounded, bordered boxes the bar and the panel are drawn from.
#pragma once

#include <imgui.h>

#include <optional>

#include "views/components/color_palette.hpp"
#include "views/components/tab_button.hpp"

namespace tarvox {

struct BoxStyle {
  Rgba background;
  std::optional<Rgba> border;
  float border_width = 0;
  float radius = 0;
};

ImU32 color(const Rgba& c);
// `origin` moved by (x, y).
ImVec2 at(ImVec2 origin, float x, float y);
// The border lies inside the box, as wide as given; the ground inside it
// keeps what is left of the corner radius.
void draw_box(ImDrawList* list, ImVec2 origin, const Rect& r, const BoxStyle& style);

}  // namespace tarvox
