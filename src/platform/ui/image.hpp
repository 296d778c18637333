// image.hpp: pictures for the GUI: the PNG decoder, and where a view gets a
// texture for a picture that has an identity.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tarvox::ui {

// 8-bit RGBA pixels, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Recognises the format from the content and converts it to 8-bit RGBA;
// fails with the decoder's text, or when the pixel count does not match.
std::expected<RgbaImage, std::string> decode_rgba(std::span<const std::uint8_t> bytes);

// Hands out textures for pictures; the SDL renderer decodes on first use.
class TextureSource {
 public:
  virtual ~TextureSource() = default;
  // `id` names the picture for the process's life; `encoded` is decoded the
  // first time the id is seen.
  virtual ImTextureID texture(std::uint64_t id, std::span<const std::uint8_t> encoded) = 0;
};

}  // namespace tarvox::ui
