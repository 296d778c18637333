// font_atlas.cpp: ImGui's font atlas, built again when texts bring characters.
#include "platform/ui/font_atlas.hpp"

#include <imgui_internal.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstddef>

#include "logging/log.hpp"
#include "platform/ui/imgui_context.hpp"

extern "C" const unsigned char tt_font_dejavu_sans[];
extern "C" const std::size_t tt_font_dejavu_sans_size;

namespace tarvox::ui {
namespace {

constexpr auto kTarget = "tarvox_tabs::ui";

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

FontAtlas::FontAtlas(const AppSettings& settings) : settings_(settings) {
  Source embedded;
  embedded.data = tt_font_dejavu_sans;
  embedded.size = static_cast<int>(tt_font_dejavu_sans_size);
  sources_.push_back(std::move(embedded));
  for (const ImWchar* r = glyph_ranges(); r[0] != 0; r += 2)
    for (unsigned c = r[0]; c <= r[1]; ++c) seen_.set(c);
  // Control characters are laid out or skipped by ImGui, never drawn.
  for (unsigned c = 0; c < 0x20; ++c) seen_.set(c);
  for (unsigned c = 0x7F; c < 0xA0; ++c) seen_.set(c);
  build();
}

void FontAtlas::need(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    // ImGui's own decoder, so the characters are the ones it will look up.
    p += std::max(1, ImTextCharFromUtf8(&c, p, end));
    if (c < seen_.size() && !seen_.test(c)) {
      seen_.set(c);
      pending_.push_back(static_cast<ImWchar>(c));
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
  source.data = file->data();
  source.size = static_cast<int>(file->size());
  source.file = std::move(*file);
  sources_.push_back(std::move(source));
  return &sources_.back();
}

bool FontAtlas::rebuild() {
  if (pending_.empty()) return false;
  const std::vector<ImWchar> wanted = std::exchange(pending_, {});
  const auto embedded = face_info(sources_.front().data, 0);
  std::vector<char32_t> elsewhere;
  bool added = false;
  for (ImWchar c : wanted) {
    if (embedded && has_glyph(*embedded, c)) {
      sources_.front().chars.push_back(c);
      added = true;
    } else {
      elsewhere.push_back(c);
    }
  }
  const auto faces = find_fonts(elsewhere);
  for (std::size_t i = 0; i < elsewhere.size(); ++i) {
    const auto c = static_cast<ImWchar>(elsewhere[i]);
    Source* source = faces[i] ? source_for(*faces[i]) : nullptr;
    const auto info = source ? face_info(source->data, source->face->index) : std::nullopt;
    if (!info || !has_glyph(*info, c)) {
      TT_DEBUG(kTarget, "No installed font draws U+{:04X}", static_cast<unsigned>(c));
      continue;
    }
    source->chars.push_back(c);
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
  for (std::size_t i = 0; i < sources_.size(); ++i)
    sources_[i].ranges = ranges_of(i == 0 ? glyph_ranges() : nullptr, sources_[i].chars);

  // One ImFont per size: the embedded font, with every other font merged in
  // for the characters it lacks. The atlas is told it owns the bytes so it
  // does not copy them (740 KB per size for the embedded font alone), and
  // let go of them before it could free them.
  const auto add_size = [&](float size) {
    ImFont* font = nullptr;
    for (const Source& source : sources_) {
      if (source.ranges.size() <= 1) continue;  // only the terminating zero
      ImFontConfig config;
      config.FontDataOwnedByAtlas = true;
      config.OversampleH = 1;
      config.OversampleV = 1;
      config.PixelSnapH = true;
      config.MergeMode = font != nullptr;
      config.FontNo = source.face ? source.face->index : 0;
      ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(source.data), source.size, size, &config,
                                                 source.ranges.data());
      if (!font) font = added;
    }
    return font;
  };
  io.FontDefault = add_size(settings_.default_text_size);
  for (float s : settings_.text_sizes)
    if (s != settings_.default_text_size) add_size(s);
  const bool built = atlas.Build();
  for (ImFontConfig& config : atlas.ConfigData) config.FontDataOwnedByAtlas = false;
  atlas.ClearInputData();  // the glyphs are in the atlas now
  if (!built && sources_.size() > 1) {
    TT_WARN(kTarget, "Font atlas not built with the installed fonts; only the embedded font is used");
    sources_.resize(1);
    build();
  }
}

}  // namespace tarvox::ui
