// color_palette.hpp: the ten colours a character's tab dot can have.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace tarvox {

struct Rgb8 {
  std::uint8_t r, g, b;
};

// A colour with channels from 0 to 1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Rgba&) const = default;
};

// Colour numbers 1 to 10 are entries 0 to 9; 0 and anything above 10 mean no colour.
inline constexpr std::array<Rgb8, 10> COLOR_PALETTE{{
    {220, 50, 50},
    {230, 120, 30},
    {210, 190, 20},
    {50, 190, 80},
    {30, 190, 200},
    {60, 100, 220},
    {140, 60, 220},
    {220, 60, 150},
    {220, 220, 220},
    {200, 160, 50},
}};

// An RGB colour given as bytes, alpha 1.
constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return {static_cast<float>(r / 255.0), static_cast<float>(g / 255.0), static_cast<float>(b / 255.0), 1.0f};
}

// The palette colour of a colour number, or none for 0 and 11 to 255.
constexpr std::optional<Rgba> palette_color(std::uint8_t number) {
  if (number < 1 || number > COLOR_PALETTE.size()) return std::nullopt;
  const Rgb8 c = COLOR_PALETTE[number - 1];
  return rgb(c.r, c.g, c.b);
}

}  // namespace tarvox
