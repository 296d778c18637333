// system_fonts.hpp: installed fonts for the characters the embedded font
// lacks, found through fontconfig, and their files mapped for the atlas.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvox::ui {

// One face of an installed font file (a collection holds several).
struct FontFace {
  std::string path;
  int index = 0;
  bool operator==(const FontFace&) const = default;
};

// For each character, the installed font that draws it, in fontconfig's
// order of preference for sans-serif text: only outline fonts that the
// atlas's rasteriser reads (TrueType or OpenType outlines, no colour
// bitmaps); none where no such font has the character. The font
// configuration is loaded for the call and let go of after it, so its caches
// do not stay resident.
std::vector<std::optional<FontFace>> find_fonts(std::span<const char32_t> characters);

// A font file mapped read-only: only the pages the rasteriser reads (the
// character map and the outlines drawn) become resident, not the whole file.
class MappedFont {
 public:
  static std::expected<MappedFont, std::string> open(const std::string& path);
  MappedFont(MappedFont&& other) noexcept;
  MappedFont& operator=(MappedFont&& other) noexcept;
  MappedFont(const MappedFont&) = delete;
  MappedFont& operator=(const MappedFont&) = delete;
  ~MappedFont();

  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  MappedFont(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Lets the kernel take back the resident pages of font bytes that are
// mapped read-only from a file (a MappedFont, or the font embedded in the
// program's read-only data): the atlas reads them only while it builds, and
// they come back from the file when it next does.
void release_pages(const unsigned char* data, std::size_t size);

}  // namespace tarvox::ui
