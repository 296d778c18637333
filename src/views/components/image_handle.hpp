// image_handle.hpp: a picture's encoded bytes, shared in place, with an
// identity so the drawing side can decode each picture once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvox {

class ImageHandle {
 public:
  // A handle over bytes that outlive it (compiled-in data), with a new
  // identity, unique in the process. Copies keep the identity.
  static ImageHandle from_static(std::span<const std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint64_t id() const { return id_; }

  bool operator==(const ImageHandle& other) const { return id_ == other.id_; }

 private:
  ImageHandle(std::span<const std::uint8_t> bytes, std::uint64_t id) : bytes_(bytes), id_(id) {}

  std::span<const std::uint8_t> bytes_;
  std::uint64_t id_;
};

}  // namespace tarvox
