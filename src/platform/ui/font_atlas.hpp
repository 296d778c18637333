// font_atlas.hpp: the glyphs in ImGui's font atlas. It starts with the
// embedded font's Latin-1 and the UI's symbols, and grows by every character
// a drawn text brings, from the embedded font or else from an installed one.
#pragma once

#include <imgui.h>

#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/settings.hpp"
#include "platform/ui/system_fonts.hpp"

namespace tarvox::ui {

class FontAtlas {
 public:
  // Builds the first atlas into the current ImGui context.
  explicit FontAtlas(const AppSettings& settings);
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Notes the characters of `text` that the atlas has not seen; they come
  // with the next rebuild. A character seen before costs a bit test.
  void need(std::string_view text);
  bool pending() const { return !pending_.empty(); }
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
    std::vector<ImWchar> chars;   // beyond the first ranges
    std::vector<ImWchar> ranges;  // what ImGui reads while it builds
  };

  void build();
  Source* source_for(const FontFace& face);

  AppSettings settings_;
  std::vector<Source> sources_;  // the embedded font first
  std::bitset<0x10000> seen_;    // in the atlas, asked for, or in no font
  std::vector<ImWchar> pending_;
};

}  // namespace tarvox::ui
