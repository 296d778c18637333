// shown_text.hpp: the part of a window title or a name that the UI draws,
// the way it draws it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvox {

// ImGui indexes a draw list's vertices in 16 bits (four per glyph), so a
// title of many kilobytes would overflow it and abort; no window shows more
// than this many bytes of one text anyway.
inline constexpr std::size_t kShownTextBytes = 256;

// `text` as drawn at `size`: itself when it is short enough, else its first
// bytes up to that limit, cut at a character boundary, followed by an
// ellipsis; in visual order, with Arabic letters joined, its characters
// brought into the font of that size. Prepared once per text; valid until
// the next frame.
std::string_view shown_text(std::string_view text, float size);

}  // namespace tarvox
