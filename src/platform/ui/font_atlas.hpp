// font_atlas.hpp: the glyphs in ImGui's font atlas. Each text size starts
// with the embedded font's Latin-1 and the UI's symbols, and grows by every
// character a text drawn at that size brings, from the embedded font or else
// from an installed one.
#pragma once

#include <imgui.h>

#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/settings.hpp"
#include "platform/ui/system_fonts.hpp"

namespace tarvox::ui {

class FontAtlas {
 public:
  // Builds the first atlas into the current ImGui context: one font per
  // text size, the default size first.
  explicit FontAtlas(const AppSettings& settings);
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // The font that font(size) picks for `size`, as an index into the atlas's fonts.
  std::size_t slot_of(float size) const;
  // Notes the characters of `text` that the font at `slot` has not seen;
  // they come with the next rebuild. A character seen before costs a bit test.
  void need(std::string_view text, std::size_t slot);
  bool pending() const { return !pending_.empty(); }
  // ImGui's characters are 16 bits wide in this build, so a character
  // beyond U+FFFF (an emoji) is drawn through a private-use character that
  // stands for it in the atlas. `text` with those in place; private-use
  // characters of its own, which mean nothing outside their font, turn into
  // U+FFFD, so none is taken for a stand-in; so do control characters.
  std::string with_stand_ins(std::string_view text);
  // Adds the noted characters; call between frames only, as the fonts are
  // made anew. True when the atlas changed, so its texture must be uploaded
  // again; false when no font has any of them.
  bool rebuild();

 private:
  struct Source {
    std::optional<FontFace> face;  // none for the embedded font
    std::optional<MappedFont> file;
    const unsigned char* data = nullptr;
    int size = 0;
    std::vector<std::vector<ImWchar>> chars;   // per text size, beyond the first ranges
    std::vector<std::vector<ImWchar>> ranges;  // per text size, what ImGui reads while it builds
  };

  // A stand-in's glyph at one text size, taken from sources_[source].
  struct Pictured {
    std::size_t slot = 0;
    ImWchar stand_in = 0;
    std::size_t source = 0;
  };
  struct Picture;

  void build();
  std::vector<Picture> place_pictures();
  void draw_pictures(const std::vector<Picture>& pictures);
  Source* source_for(const FontFace& face);
  ImWchar stand_in_for(char32_t c);
  // The character a stand-in stands for; any other character itself.
  char32_t meant(ImWchar c) const;

  std::vector<float> sizes_;     // in the atlas's order
  std::vector<Source> sources_;  // the embedded font first
  // Per text size: in the atlas, asked for, or in no font. ImGui keeps a
  // lookup table per font up to its highest character, so a size gets only
  // the characters drawn at it.
  std::vector<std::bitset<0x10000>> seen_;
  std::vector<std::pair<std::size_t, ImWchar>> pending_;
  std::vector<char32_t> stand_ins_;  // what U+E000 + i stands for
  std::vector<Pictured> pictures_;
};

}  // namespace tarvox::ui
