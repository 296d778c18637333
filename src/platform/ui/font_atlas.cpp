// font_atlas.cpp: ImGui's font atlas, built again when texts bring characters.
#include "platform/ui/font_atlas.hpp"

#include <imgui_internal.h>
#include <malloc.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "logging/log.hpp"
#include "platform/ui/imgui_context.hpp"

extern "C" const unsigned char tt_font_dejavu_sans[];
extern "C" const std::size_t tt_font_dejavu_sans_size;

namespace tarvox::ui {
namespace {

constexpr auto kTarget = "tarvox_tabs::ui";
constexpr ImWchar kReplacement = 0xFFFD;

// A font's face, or none when the bytes are not one stb_truetype reads.
std::optional<stbtt_fontinfo> face_info(const unsigned char* data, int index) {
  const int offset = stbtt_GetFontOffsetForIndex(data, index);
  stbtt_fontinfo info{};
  if (offset < 0 || !stbtt_InitFont(&info, data, offset)) return std::nullopt;
  return info;
}

bool has_glyph(const stbtt_fontinfo& info, ImWchar c) { return stbtt_FindGlyphIndex(&info, c) != 0; }

// ImGui's ranges: the first ranges (if any), then one range per character.
std::vector<ImWchar> ranges_of(const ImWchar* first, const std::vector<ImWchar>& chars) {
  ImFontGlyphRangesBuilder builder;
  if (first) builder.AddRanges(first);
  for (ImWchar c : chars) builder.AddChar(c);
  ImVector<ImWchar> built;
  builder.BuildRanges(&built);
  return std::vector<ImWchar>(built.begin(), built.end());
}

}  // namespace

FontAtlas::FontAtlas(const AppSettings& settings) {
  sizes_.push_back(settings.default_text_size);
  for (float s : settings.text_sizes)
    if (std::ranges::find(sizes_, s) == sizes_.end()) sizes_.push_back(s);
  seen_.resize(sizes_.size());
  for (auto& seen : seen_) {
    for (const ImWchar* r = glyph_ranges(); r[0] != 0; r += 2)
      for (unsigned c = r[0]; c <= r[1]; ++c) seen.set(c);
    // Control characters are laid out or skipped by ImGui, never drawn.
    for (unsigned c = 0; c < 0x20; ++c) seen.set(c);
    for (unsigned c = 0x7F; c < 0xA0; ++c) seen.set(c);
  }
  Source embedded;
  embedded.data = tt_font_dejavu_sans;
  embedded.size = static_cast<int>(tt_font_dejavu_sans_size);
  embedded.chars.resize(sizes_.size());
  sources_.push_back(std::move(embedded));
  build();
}

std::size_t FontAtlas::slot_of(float size) const {
  std::size_t best = 0;
  for (std::size_t i = 1; i < sizes_.size(); ++i)
    if (std::fabs(sizes_[i] - size) < std::fabs(sizes_[best] - size)) best = i;
  return best;
}

void FontAtlas::need(std::string_view text, std::size_t slot) {
  if (slot >= seen_.size()) return;
  auto& seen = seen_[slot];
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    // ImGui's own decoder, so the characters are the ones it will look up.
    p += std::max(1, ImTextCharFromUtf8(&c, p, end));
    if (c < seen.size() && !seen.test(c)) {
      seen.set(c);
      pending_.emplace_back(slot, static_cast<ImWchar>(c));
    }
  }
}

FontAtlas::Source* FontAtlas::source_for(const FontFace& face) {
  for (Source& s : sources_)
    if (s.face == face) return &s;
  auto file = MappedFont::open(face.path);
  if (!file) {
    TT_WARN(kTarget, "Font {} not readable: {}", face.path, file.error());
    return nullptr;
  }
  if (file->size() > static_cast<std::size_t>(INT32_MAX) || !face_info(file->data(), face.index)) {
    TT_WARN(kTarget, "Font {} not usable", face.path);
    return nullptr;
  }
  Source source;
  source.face = face;
  source.chars.resize(sizes_.size());
  source.data = file->data();
  source.size = static_cast<int>(file->size());
  source.file = std::move(*file);
  sources_.push_back(std::move(source));
  return &sources_.back();
}

bool FontAtlas::rebuild() {
  if (pending_.empty()) return false;
  const auto wanted = std::exchange(pending_, {});
  const auto embedded = face_info(sources_.front().data, 0);
  std::vector<std::pair<std::size_t, ImWchar>> elsewhere;
  std::vector<char32_t> looked_up;  // each character once, whatever its sizes
  bool added = false;
  for (const auto& [slot, c] : wanted) {
    if (embedded && has_glyph(*embedded, c)) {
      sources_.front().chars[slot].push_back(c);
      added = true;
    } else {
      elsewhere.emplace_back(slot, c);
      if (std::ranges::find(looked_up, c) == looked_up.end()) looked_up.push_back(c);
    }
  }
  const auto faces = find_fonts(looked_up);
  for (const auto& [slot, c] : elsewhere) {
    const auto& face = faces[static_cast<std::size_t>(std::ranges::find(looked_up, c) - looked_up.begin())];
    Source* source = face ? source_for(*face) : nullptr;
    const auto info = source ? face_info(source->data, source->face->index) : std::nullopt;
    if (!info || !has_glyph(*info, c)) {
      TT_DEBUG(kTarget, "No installed font draws U+{:04X}", static_cast<unsigned>(c));
      // ImGui then draws its fallback, which is U+FFFD once the font has it:
      // plainly a stand-in, where "?" could be read as part of the name.
      if (!seen_[slot].test(kReplacement)) {
        seen_[slot].set(kReplacement);
        sources_.front().chars[slot].push_back(kReplacement);
        added = true;
      }
      continue;
    }
    source->chars[slot].push_back(c);
    added = true;
  }
  if (!added) return false;
  build();
  TT_DEBUG(kTarget, "Font atlas rebuilt for {} new characters", wanted.size());
  return true;
}

void FontAtlas::build() {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas& atlas = *io.Fonts;
  atlas.Clear();
  // The software renderer takes any texture height; a power of two would
  // leave up to half the texture empty.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

  // One ImFont per size: the embedded font, with every other font merged in
  // for the characters it lacks. The atlas is told it owns the bytes so it
  // does not copy them (740 KB per size for the embedded font alone), and
  // let go of them before it could free them.
  for (std::size_t slot = 0; slot < sizes_.size(); ++slot) {
    ImFont* font = nullptr;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      Source& source = sources_[i];
      source.ranges.resize(sizes_.size());
      source.ranges[slot] = ranges_of(i == 0 ? glyph_ranges() : nullptr, source.chars[slot]);
      if (source.ranges[slot].size() <= 1) continue;  // only the terminating zero
      ImFontConfig config;
      config.FontDataOwnedByAtlas = true;
      config.OversampleH = 1;
      config.OversampleV = 1;
      config.PixelSnapH = true;
      config.MergeMode = font != nullptr;
      config.FontNo = source.face ? source.face->index : 0;
      ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(source.data), source.size,
                                                 sizes_[slot], &config, source.ranges[slot].data());
      if (!font) font = added;
    }
  }
  io.FontDefault = atlas.Fonts[0];
  const bool built = atlas.Build();
  for (ImFontConfig& config : atlas.ConfigData) config.FontDataOwnedByAtlas = false;
  atlas.ClearInputData();  // the glyphs are in the atlas now
  if (!built && sources_.size() > 1) {
    TT_WARN(kTarget, "Font atlas not built with the installed fonts; only the embedded font is used");
    sources_.resize(1);
    build();
    return;
  }
  for (const Source& source : sources_) release_pages(source.data, static_cast<std::size_t>(source.size));
  // The builder's and fontconfig's working memory is free again; hand it
  // back rather than keep it for a rebuild that may never come.
  malloc_trim(0);
}

}  // namespace tarvox::ui
