// screenshot.hpp: the screen of a test's X session as pixels, and the colours
// the bar paints, for tests that check what a user sees.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>

#include "platform/ui/image.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/x_session.hpp"

namespace tarvox::testing {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

inline constexpr Rgb kAmber{255, 193, 7};  // the active tab's border
inline constexpr Rgb kActiveGround{70, 100, 140};
inline constexpr Rgb kInactiveGround{50, 50, 50};
inline constexpr Rgb kTooltipGround{60, 60, 60};

class Screenshot {
 public:
  static std::optional<Screenshot> take(const XSession& session) {
    const auto path = session.dir() / "screen.png";
    if (!session.screenshot(path)) return std::nullopt;
    const std::string bytes = read_file(path);
    auto image = ui::decode_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!image) return std::nullopt;
    return Screenshot(std::move(*image));
  }
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * image_.width + x) * 4;
    return {image_.pixels[i], image_.pixels[i + 1], image_.pixels[i + 2]};
  }
  // Leftmost and rightmost x in [x0, x1) of row y with colour c, if any.
  std::optional<std::pair<int, int>> span(int y, int x0, int x1, Rgb c) const {
    std::optional<std::pair<int, int>> out;
    for (int x = x0; x < x1; ++x)
      if (at(x, y) == c) out = out ? std::pair(out->first, x) : std::pair(x, x);
    return out;
  }

 private:
  explicit Screenshot(ui::RgbaImage image) : image_(std::move(image)) {}
  ui::RgbaImage image_;
};

}  // namespace tarvox::testing
