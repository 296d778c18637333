// box.cpp: drawing a box.
#include "views/components/box.hpp"

#include <algorithm>

namespace tarvox {

// ImGui packs the four float channels into its 32-bit draw colour, so callers keep working in
// Rgba.
ImU32 color(const Rgba& c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a)); }

ImVec2 at(ImVec2 origin, float x, float y) { return ImVec2(origin.x + x, origin.y + y); }

void draw_box(ImDrawList* list, ImVec2 origin, const Rect& r, const BoxStyle& style) {
  const ImVec2 min = at(origin, r.x, r.y);
  const ImVec2 max = at(origin, r.right(), r.bottom());
  // The border is filled as the whole box, and the background is then painted over it, inset by
  // the width, so only a ring of that width shows; with width 1.5 and radius 2, the inner corners
  // get radius 0.5.
  if (style.border && style.border_width > 0) {
    const float w = style.border_width;
    list->AddRectFilled(min, max, color(*style.border), style.radius);
    list->AddRectFilled(ImVec2(min.x + w, min.y + w), ImVec2(max.x - w, max.y - w), color(style.background),
                        std::max(0.0f, style.radius - w));
  } else {
    list->AddRectFilled(min, max, color(style.background), style.radius);
  }
}

}  // namespace tarvox
