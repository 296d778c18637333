// tab_button.cpp: the tab bar view. (A small first version: the bar with its
// drag area and the gear button.)
#include <imgui.h>
#include <imgui_internal.h>

#include "platform/ui/imgui_context.hpp"
#include "views/app.hpp"

namespace tarvox {

void view(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch) {
  const bool open = state.settings.open;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 bar(state.bar_width, state.bar_height);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(origin, ImVec2(origin.x + bar.x, origin.y + bar.y), IM_COL32(50, 50, 50, 255));

  // The gear button sits at the right end of the bar.
  const ImVec2 gear_size(24.5f, 35.0f);
  ImGui::SetCursorScreenPos(ImVec2(origin.x + bar.x - gear_size.x, origin.y));
  ImGui::PushFont(ui::font(14));
  ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(50, 50, 50, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(50, 50, 50, 255));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, IM_COL32(50, 50, 50, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(200, 200, 200, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  if (ImGui::ButtonEx(open ? "\xE2\x96\xB2##gear" : "\xE2\x9A\x99##gear", gear_size, ImGuiButtonFlags_PressedOnClick)) {
    if (open) dispatch(msg::Settings{settings_msg::ClosePanel{}});
    else dispatch(msg::Settings{settings_msg::OpenPanel{}});
  }
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
  ImGui::PopFont();

  // The rest of the bar moves the window.
  ImGui::SetCursorScreenPos(origin);
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() &&
      ImGui::IsMouseHoveringRect(origin, ImVec2(origin.x + bar.x, origin.y + bar.y)))
    dispatch(msg::DragStarted{});
  ImGui::Dummy(bar);
}

}  // namespace tarvox
