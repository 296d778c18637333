// headless.cpp: ImGui frames without a backend.
#include "support/headless.hpp"

namespace tarvox::ui {

// Sets the display size and a fixed 60 Hz step, then builds the font atlas and gives it a nonzero
// texture id, so frames can run with no renderer.
HeadlessFrame::HeadlessFrame(Size display, const AppSettings& settings) : context_(settings), display_(display) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(display.width, display.height);
  io.DeltaTime = 1.0f / 60.0f;
  // Keys are their own indices, so a test can press any ImGuiKey.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
}

// Inputs go into io before NewFrame, where ImGui reads them. Each call consumes one keyboard
// change.
void HeadlessFrame::frame(const std::function<void()>& draw) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(display_.width, display_.height);
  io.DeltaTime = 1.0f / 60.0f;
  io.MousePos = mouse_;
  io.MouseDown[0] = down_;
  feed(io, keyboard_.next_frame());
  context_.between_frames();
  ImGui::NewFrame();
  begin_root_window();
  draw();
  end_root_window();
  ImGui::Render();
}

// Hover, press and release fall in separate frames at one position, so widgets see a full click.
void HeadlessFrame::click(ImVec2 position, const std::function<void()>& draw) {
  move_mouse(position);
  frame(draw);
  set_button(true);
  frame(draw);
  set_button(false);
  frame(draw);
}

}  // namespace tarvox::ui
