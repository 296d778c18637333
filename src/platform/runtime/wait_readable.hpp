// wait_readable.hpp: the one place a thread sleeps on its descriptors (an X
// connection, an event descriptor), with or without a limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace tarvox::runtime {

// Which of the descriptors given to wait_readable can be read now. A
// descriptor that hung up or failed counts as readable: its next read tells.
class Readable {
 public:
  bool operator[](std::size_t index) const { return index < 32 && ((bits_ >> index) & 1u) != 0; }
  bool any() const { return bits_ != 0; }
  void set(std::size_t index) { bits_ |= 1u << index; }

 private:
  std::uint32_t bits_ = 0;
};

inline constexpr std::size_t kMaxWaitedDescriptors = 8;

// Sleeps until one of `fds` can be read, or `timeout` has passed (none: no
// limit). A signal ends the wait early with nothing readable; a negative
// descriptor is never readable. Fails with errno when the wait itself fails
// (EINVAL for more than kMaxWaitedDescriptors descriptors).
std::expected<Readable, int> wait_readable(std::span<const int> fds,
                                           std::optional<std::chrono::nanoseconds> timeout = std::nullopt);

}  // namespace tarvox::runtime
