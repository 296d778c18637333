// drawn_text.hpp: texts the way ImGui must draw them, prepared once per text:
// cut to a length, put in visual order with Arabic letters joined (ImGui
// draws code points left to right and shapes nothing), their characters
// noted for the font atlas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/ui/font_atlas.hpp"

namespace tarvox::ui {

class DrawnTexts {
 public:
  explicit DrawnTexts(FontAtlas& atlas) : atlas_(atlas) {}

  // `text` as drawn, cut to `max_bytes` bytes with an ellipsis, its
  // characters noted for the font of `size`; valid until forget_unused
  // runs. A text seen before costs one lookup.
  std::string_view get(std::string_view text, std::size_t max_bytes, float size);
  // Between frames: when many texts are kept, drops those the last frame
  // did not draw (titles come and go all day).
  void forget_unused();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Entry {
    std::size_t max_bytes = 0;
    std::string drawn;
    int frame = 0;            // the ImGui frame that last asked for it
    std::uint64_t slots = 0;  // the fonts its characters were noted for, one bit each
  };

  FontAtlas& atlas_;
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

}  // namespace tarvox::ui
