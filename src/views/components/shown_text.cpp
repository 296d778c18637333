// shown_text.cpp: long texts cut and every text prepared for drawing.
#include "views/components/shown_text.hpp"

#include "platform/ui/imgui_context.hpp"

namespace tarvox {

std::string_view shown_text(std::string_view text, float size) { return ui::drawn_text(text, kShownTextBytes, size); }

}  // namespace tarvox
