// font_atlas.cpp: ImGui's font atlas, built again when texts bring characters.
#include "platform/ui/font_atlas.hpp"

#include <imgui_internal.h>
#include <malloc.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "logging/log.hpp"
#include "platform/text/debug_text.hpp"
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

bool has_glyph(const stbtt_fontinfo& info, char32_t c) { return stbtt_FindGlyphIndex(&info, static_cast<int>(c)) != 0; }

// Private-use characters: the stand-ins for characters beyond U+FFFF.
constexpr ImWchar kFirstStandIn = 0xE000;
constexpr ImWchar kLastStandIn = 0xF8FF;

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

std::string FontAtlas::with_stand_ins(std::string_view text) {
  // The text is valid UTF-8 (display_form made it); anything else is dropped.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const std::optional<char32_t> c = text::decode_utf8(text, i);
    if (!c) continue;
    if (*c < 0x20 || (*c >= 0x7F && *c < 0xA0))
      text::append_utf8(out, kReplacement);  // no glyph; ImGui breaks the line at some and ends the text at NUL
    else if (*c > 0xFFFF)
      text::append_utf8(out, stand_in_for(*c));
    else if (*c >= kFirstStandIn && *c <= kLastStandIn)
      text::append_utf8(out, kReplacement);  // private use of the text's own
    else
      out.append(text, at, i - at);
  }
  return out;
}

ImWchar FontAtlas::stand_in_for(char32_t c) {
  const auto found = std::ranges::find(stand_ins_, c);
  if (found != stand_ins_.end()) return static_cast<ImWchar>(kFirstStandIn + (found - stand_ins_.begin()));
  if (stand_ins_.size() > static_cast<std::size_t>(kLastStandIn - kFirstStandIn)) return kReplacement;
  stand_ins_.push_back(c);
  return static_cast<ImWchar>(kFirstStandIn + stand_ins_.size() - 1);
}

char32_t FontAtlas::meant(ImWchar c) const {
  const auto index = static_cast<std::size_t>(c - kFirstStandIn);
  if (c >= kFirstStandIn && index < stand_ins_.size()) return stand_ins_[index];
  return c;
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
  // A stand-in's glyph is drawn by the atlas itself; any other character's
  // by ImGui, from the ranges of its font.
  const auto take = [&](std::size_t source, std::size_t slot, ImWchar c) {
    if (meant(c) != c)
      pictures_.push_back({slot, c, source});
    else
      sources_[source].chars[slot].push_back(c);
  };
  for (const auto& [slot, c] : wanted) {
    if (embedded && has_glyph(*embedded, meant(c))) {
      take(0, slot, c);
      added = true;
    } else {
      elsewhere.emplace_back(slot, c);
      if (std::ranges::find(looked_up, meant(c)) == looked_up.end()) looked_up.push_back(meant(c));
    }
  }
  const auto faces = find_fonts(looked_up);
  for (const auto& [slot, c] : elsewhere) {
    const auto& face = faces[static_cast<std::size_t>(std::ranges::find(looked_up, meant(c)) - looked_up.begin())];
    Source* source = face ? source_for(*face) : nullptr;
    const auto info = source ? face_info(source->data, source->face->index) : std::nullopt;
    if (!info || !has_glyph(*info, meant(c))) {
      TT_DEBUG(kTarget, "No installed font draws U+{:04X}", static_cast<unsigned>(meant(c)));
      // ImGui then draws its fallback, which is U+FFFD once the font has it:
      // plainly a stand-in, where "?" could be read as part of the name.
      if (!seen_[slot].test(kReplacement)) {
        seen_[slot].set(kReplacement);
        sources_.front().chars[slot].push_back(kReplacement);
        added = true;
      }
      continue;
    }
    take(static_cast<std::size_t>(source - sources_.data()), slot, c);
    added = true;
  }
  if (!added) return false;
  build();
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  TT_DEBUG(kTarget, "Font atlas rebuilt for {} new characters ({}x{} texture)", wanted.size(), atlas.TexWidth,
           atlas.TexHeight);
  return true;
}

// A stand-in's glyph as ImGui would have made it from its font: same scale,
// same place on the line, advance rounded to whole pixels.
struct FontAtlas::Picture {
  std::optional<stbtt_fontinfo> info;
  char32_t c = 0;
  float scale = 0;
  int width = 0, height = 0;
  int rect = -1;
};

std::vector<FontAtlas::Picture> FontAtlas::place_pictures() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const auto embedded = face_info(sources_.front().data, 0);
  std::vector<Picture> out;
  for (const Pictured& p : pictures_) {
    const Source& source = sources_[p.source];
    Picture picture;
    picture.info = face_info(source.data, source.face ? source.face->index : 0);
    if (!picture.info || !embedded) continue;
    picture.c = meant(p.stand_in);
    const float size = sizes_[p.slot];
    picture.scale = stbtt_ScaleForPixelHeight(&*picture.info, size);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, bearing = 0, ascent = 0, descent = 0, gap = 0;
    stbtt_GetCodepointBitmapBox(&*picture.info, static_cast<int>(picture.c), picture.scale, picture.scale, &x0, &y0,
                                &x1, &y1);
    stbtt_GetCodepointHMetrics(&*picture.info, static_cast<int>(picture.c), &advance, &bearing);
    // The line's ascent is the first font's, as ImGui reckons it.
    stbtt_GetFontVMetrics(&*embedded, &ascent, &descent, &gap);
    const float line_ascent =
        std::floor(static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&*embedded, size) + 1.0f);
    picture.width = std::max(1, x1 - x0);
    picture.height = std::max(1, y1 - y0);
    picture.rect = atlas.AddCustomRectFontGlyph(atlas.Fonts[static_cast<int>(p.slot)], p.stand_in, picture.width,
                                                picture.height, std::round(static_cast<float>(advance) * picture.scale),
                                                ImVec2(static_cast<float>(x0), line_ascent + static_cast<float>(y0)));
    out.push_back(std::move(picture));
  }
  return out;
}

void FontAtlas::draw_pictures(const std::vector<Picture>& pictures) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (!atlas.TexPixelsAlpha8) return;
  for (const Picture& p : pictures) {
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(p.rect);
    unsigned char* at = atlas.TexPixelsAlpha8 + static_cast<std::size_t>(rect->Y) * atlas.TexWidth + rect->X;
    stbtt_MakeCodepointBitmap(&*p.info, at, p.width, p.height, atlas.TexWidth, p.scale, p.scale, static_cast<int>(p.c));
  }
}

void FontAtlas::build() {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas& atlas = *io.Fonts;
  atlas.Clear();
  // The texture height stays a power of two: with any other, the software
  // renderer's texture coordinates land a row off for some glyphs.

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
      ImFont* added = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(source.data), source.size, sizes_[slot],
                                                 &config, source.ranges[slot].data());
      if (!font) font = added;
    }
  }
  io.FontDefault = atlas.Fonts[0];
  const std::vector<Picture> pictures = place_pictures();
  const bool built = atlas.Build();
  if (built) draw_pictures(pictures);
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
