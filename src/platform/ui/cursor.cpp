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
    "                ",
    "       XX       ",
    "   XX X..XXX    ",
    "  X..XX..X..X   ",
    "  X..XX..X..X X ",
    "   X..X..X..XX.X",
    "   X..X..X..X..X",
    " XX X.......X..X",
    "X..XX..........X",
    "X...X.........X ",
    " X............X ",
    "  X...........X ",
    "  X..........X  ",
    "   X.........X  ",
    "    X.......X   ",
    "    X.......X   ",
};
constexpr int kGrabHotX = 8;
constexpr int kGrabHotY = 9;

SDL_Cursor* create_grab_cursor() {
  constexpr int kSize = 16;
  std::array<std::uint8_t, kSize * kSize / 8> data{};
  std::array<std::uint8_t, kSize * kSize / 8> mask{};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const char c = kGrabHand[y][x];
      const int byte = y * kSize / 8 + x / 8;
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      if (c == 'X') data[byte] |= bit;
      if (c == 'X' || c == '.') mask[byte] |= bit;
    }
  }
  return SDL_CreateCursor(data.data(), mask.data(), kSize, kSize, kGrabHotX, kGrabHotY);
}

}  // namespace

SDL_Cursor* create_cursor(ImGuiMouseCursor cursor) {
  switch (cursor) {
    case kGrabCursor:
      return create_grab_cursor();
    case ImGuiMouseCursor_TextInput:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
    case ImGuiMouseCursor_ResizeAll:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
    case ImGuiMouseCursor_ResizeNS:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS);
    case ImGuiMouseCursor_ResizeEW:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE);
    case ImGuiMouseCursor_ResizeNESW:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW);
    case ImGuiMouseCursor_ResizeNWSE:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE);
    case ImGuiMouseCursor_Hand:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    case ImGuiMouseCursor_NotAllowed:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
    default:
      return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  }
}

}  // namespace tarvox::ui
