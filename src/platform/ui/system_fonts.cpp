// system_fonts.cpp: fontconfig queries and read-only font mappings.
#include "platform/ui/system_fonts.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace tarvox::ui {
namespace {

using Config = std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)>;
using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
using CharSet = std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)>;
using FontSet = std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)>;

// What stb_truetype rasterises: glyf or CFF outlines, not bitmaps in colour.
bool readable(FcPattern* font, char32_t c) {
  // A font passes only if its charset has `c`, it has outlines, it is not colour, and its format
  // is TrueType or CFF.
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, c))
    return false;
  FcBool outline = FcFalse;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) return false;
  FcBool colour = FcFalse;
  // A font that does not state FC_COLOR counts as not colour. A font that does not state its
  // outline or format fails.
  if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) return false;
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const std::string_view f(reinterpret_cast<const char*>(format));
  return f == "TrueType" || f == "CFF";
}

// Asks for a sans-serif outline font that covers `c`, lets the configuration and the defaults fill
// in the pattern, and takes the first font in the sorted list that passes readable() and names a
// file.
std::optional<FontFace> find_font(FcConfig* config, char32_t c) {
  Pattern pattern(FcPatternCreate(), &FcPatternDestroy);
  CharSet wanted(FcCharSetCreate(), &FcCharSetDestroy);
  if (!pattern || !wanted || !FcCharSetAddChar(wanted.get(), c)) return std::nullopt;
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // FcFontSort orders the fonts from the best match down. Trimming drops fonts that add no
  // coverage to the ones before them.
  FontSet fonts(FcFontSort(config, pattern.get(), FcTrue, nullptr, &result), &FcFontSetDestroy);
  if (!fonts) return std::nullopt;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    if (!readable(font, c)) continue;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    // A font without an index is read as the first face in its file.
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    return FontFace{reinterpret_cast<const char*>(file), index};
  }
  return std::nullopt;
}

}  // namespace

// Gives one entry per character, in the same order. Empty input returns before fontconfig is
// loaded. If the configuration fails to load, every entry is empty.
std::vector<std::optional<FontFace>> find_fonts(std::span<const char32_t> characters) {
  std::vector<std::optional<FontFace>> found(characters.size());
  if (characters.empty()) return found;
  // Loads the configuration once and uses it for every character.
  Config config(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
  if (!config) return found;
  for (std::size_t i = 0; i < characters.size(); ++i) found[i] = find_font(config.get(), characters[i]);
  return found;
}

// The file is opened read-only, and the descriptor is not inherited across exec.
std::expected<MappedFont, std::string> MappedFont::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat info {};
  // A zero size is refused before mmap, which cannot map zero bytes.
  if (fstat(fd, &info) != 0 || info.st_size <= 0) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    return std::unexpected(info.st_size <= 0 ? std::string("empty file") : std::string(std::strerror(error)));
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int error = errno;
  ::close(fd);  // the mapping keeps the file
  if (data == MAP_FAILED) return std::unexpected(std::string(std::strerror(error)));
  return MappedFont(static_cast<const unsigned char*>(data), size);
}

// The moved-from object keeps a null pointer and size zero, so its destructor unmaps nothing.
MappedFont::MappedFont(MappedFont&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Unmaps this object's own mapping before taking the other one. The self-check keeps a self-move
// from unmapping the pages it would then keep.
MappedFont& MappedFont::operator=(MappedFont&& other) noexcept {
  if (this != &other) {
    if (data_) munmap(const_cast<unsigned char*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// Rounds the start up and the end down to page boundaries. With 4096-byte pages, data at 0x1010
// and size 0x3000 gives 0x2000 to 0x4000, which is two pages. For this read-only private file
// mapping, MADV_DONTNEED drops those pages, and they are read from the file again on the next
// access.
void release_pages(const unsigned char* data, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
  // Only whole pages inside the bytes: a page shared with other data stays.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// A moved-from object has a null pointer and is skipped.
MappedFont::~MappedFont() {
  if (data_) munmap(const_cast<unsigned char*>(data_), size_);
}

}  // namespace tarvox::ui
