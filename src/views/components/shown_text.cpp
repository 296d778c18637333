// shown_text.cpp: cutting long texts for drawing.
#include "views/components/shown_text.hpp"

namespace tarvox {

std::string shown_text(std::string_view text) {
  if (text.size() <= kShownTextBytes) return std::string(text);
  std::size_t cut = kShownTextBytes;
  // Back off continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += "\u2026";
  return out;
}

}  // namespace tarvox
