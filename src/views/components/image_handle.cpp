// image_handle.cpp: identities of image handles.
#include "views/components/image_handle.hpp"

#include <atomic>

namespace tarvox {

ImageHandle ImageHandle::from_static(std::span<const std::uint8_t> bytes) {
  // Starts at 1 so that 0 never names a picture.
  static std::atomic<std::uint64_t> next_id{1};
  return ImageHandle(bytes, next_id.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace tarvox
