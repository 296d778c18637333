// siphash.hpp: SipHash-c-d, a keyed 64-bit hash with a good spread, fed
// incrementally.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvox {

template <int CompressionRounds, int FinalizationRounds>
class SipHasher {
 public:
  explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
      : v0_(k0 ^ 0x736f6d6570736575ULL),
        v1_(k1 ^ 0x646f72616e646f6dULL),
        v2_(k0 ^ 0x6c7967656e657261ULL),
        v3_(k1 ^ 0x7465646279746573ULL) {}

  void write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) {
      // Each byte is ORed into the pending word at bit offset 8 × (length mod 8), so bytes fill it
      // little-endian: the third byte written is shifted by 16. After every eighth byte the full
      // word is compressed and the pending word is cleared.
      tail_ |= std::uint64_t{byte} << (8 * (length_ % 8));
      ++length_;
      if (length_ % 8 == 0) {
        compress(tail_);
        tail_ = 0;
      }
    }
  }
  void write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // Integers are written as their little-endian bytes.
  void write_u8(std::uint8_t v) { write(std::span(&v, 1)); }
  void write_u32(std::uint32_t v) { write_le(v); }
  void write_u64(std::uint64_t v) { write_le(v); }

  // Finishing works on a copy, so the hasher can keep taking input and be finished again later.
  std::uint64_t finish() const {
    SipHasher h = *this;
    // The last block holds the leftover bytes plus the low byte of the total length in its top
    // byte; after 11 bytes it is the three leftover bytes | (11 << 56).
    h.compress(h.tail_ | (std::uint64_t{h.length_ & 0xff} << 56));
    h.v2_ ^= 0xff;
    for (int i = 0; i < FinalizationRounds; ++i) h.round();
    return h.v0_ ^ h.v1_ ^ h.v2_ ^ h.v3_;
  }

 private:
  template <class U>
  void write_le(U v) {
    std::uint8_t bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
    write(std::span<const std::uint8_t>(bytes, sizeof(U)));
  }

  // The message word is mixed into v3 before the rounds and into v0 after them.
  void compress(std::uint64_t m) {
    v3_ ^= m;
    for (int i = 0; i < CompressionRounds; ++i) round();
    v0_ ^= m;
  }

  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
using SipHasher24 = SipHasher<2, 4>;

}  // namespace tarvox
