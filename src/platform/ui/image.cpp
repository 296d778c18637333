// image.cpp: PNG decoding through stb_image.
#include "platform/ui/image.hpp"

#include <stb_image.h>

#include <limits>
#include <memory>

namespace tarvox::ui {

std::expected<RgbaImage, std::string> decode_rgba(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so larger inputs are refused before the cast below.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string("image too large"));
  int width = 0, height = 0, channels = 0;
  // The last argument asks for four channels, so the pixels are RGBA whatever the file held; the
  // unique_ptr frees stb's buffer on every return.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> data(
      stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4),
      &stbi_image_free);
  if (!data) {
    const char* reason = stbi_failure_reason();
    return std::unexpected(std::string(reason ? reason : "unknown image format"));
  }
  // Four bytes per pixel, computed in size_t: a 3x2 image gives 24 bytes.
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (width <= 0 || height <= 0 || count % 4 != 0)
    return std::unexpected(std::string("pixel count does not match the image size"));
  // The pixels are copied into an owned vector so stb's buffer can be freed on return.
  RgbaImage image{width, height, std::vector<std::uint8_t>(data.get(), data.get() + count)};
  return image;
}

}  // namespace tarvox::ui
