// cursor.cpp: the SDL cursors of the shell, the drawn grab hand among them.
#include "platform/ui/cursor.hpp"

#include <SDL.h>

#include <array>
#include <cstdint>

namespace tarvox::ui {
namespace {

// 16 x 16: 'X' black, '.' white, anything else clear. The hot spot is the
// middle of the palm.
constexpr std::array<const char*, 16> kGrabHand{
    "                ", "       XX       ", "   XX X..XXX    ", "  X..XX..X..X   ",
    "  X..XX..X..X X ", "   X..X..X..XX.X", "   X..X..X..X..X", " XX X.......X..X",
    "X..XX..........X", "X...X.........X ", " X............X ", "  X...........X ",
    "  X..........X  ", "   X.........X  ", "    X.......X   ", "    X.......X   ",
};
constexpr int kGrabHotX = 8;
constexpr int kGrabHotY = 9;

SDL_Cursor* create_grab_cursor() {
  constexpr int kSize = 16;
  // SDL takes one bit per pixel, with the most significant bit leftmost, so each 16-pixel row
  // fills two bytes, 32 bytes in all.
  std::array<std::uint8_t, kSize * kSize / 8> data{};
  std::array<std::uint8_t, kSize * kSize / 8> mask{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const char c = kGrabHand[y][x];
      // E.g. x = 10, y = 3 lands in byte 3 * 16 / 8 + 10 / 8 = 7, with bit 0x80 >> 2 = 0x20.
      const int byte = y * kSize / 8 + x / 8;
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      // In SDL's pairing, data 1 with mask 1 is black, data 0 with mask 1 is white and mask 0 is
      // transparent, which is how 'X', '.' and the rest map.
      if (c == 'X') data[byte] |= bit;
      if (c == 'X' || c == '.') mask[byte] |= bit;
    }
  }
  return SDL_CreateCursor(data.data(), mask.data(), kSize, kSize, kGrabHotX, kGrabHotY);
}

}  // namespace

SDL_Cursor* create_cursor(ImGuiMouseCursor cursor) {
  // kGrabCursor lies past ImGui's own cursors, so it is checked before the table and never maps to
  // a system cursor.
  if (cursor == kGrabCursor) return create_grab_cursor();
  struct Shape {
    ImGuiMouseCursor imgui;
    SDL_SystemCursor sdl;
  };
  static constexpr Shape kShapes[] = {
      {ImGuiMouseCursor_TextInput, SDL_SYSTEM_CURSOR_IBEAM},
      {ImGuiMouseCursor_ResizeAll, SDL_SYSTEM_CURSOR_SIZEALL},
      {ImGuiMouseCursor_ResizeNS, SDL_SYSTEM_CURSOR_SIZENS},
      {ImGuiMouseCursor_ResizeEW, SDL_SYSTEM_CURSOR_SIZEWE},
      {ImGuiMouseCursor_ResizeNESW, SDL_SYSTEM_CURSOR_SIZENESW},
      {ImGuiMouseCursor_ResizeNWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
      {ImGuiMouseCursor_Hand, SDL_SYSTEM_CURSOR_HAND},
      {ImGuiMouseCursor_NotAllowed, SDL_SYSTEM_CURSOR_NO},
  };
  // Any cursor missing from the table, ImGuiMouseCursor_Arrow and ImGuiMouseCursor_None included,
  // gets the system arrow.
  for (const Shape& shape : kShapes)
    if (shape.imgui == cursor) return SDL_CreateSystemCursor(shape.sdl);
  return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
}

}  // namespace tarvox::ui
