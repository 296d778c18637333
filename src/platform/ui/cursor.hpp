// cursor.hpp: pointer shapes beyond ImGui's own. A view asks for one with
// ImGui::SetMouseCursor like for ImGui's; the window layer shows it.
#pragma once

#include <imgui.h>

struct SDL_Cursor;

namespace tarvox::ui {

// An open hand: something here can be taken and dragged.
inline constexpr ImGuiMouseCursor kGrabCursor = ImGuiMouseCursor_COUNT;

// The SDL cursor for an ImGui cursor or one of ours; null when SDL cannot
// make it (the caller keeps the arrow).
SDL_Cursor* create_cursor(ImGuiMouseCursor cursor);

}  // namespace tarvox::ui
