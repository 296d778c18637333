// class_icons.cpp: the class table, the compiled pictures and the lookups.
#include "views/components/class_icons.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "logging/end_process.hpp"
#include "logging/log.hpp"
#include "platform/text/text.hpp"

// Written by tt_embed from assets/icons/<name>.png.
#define TT_ICON(name)                              \
  extern "C" const unsigned char tt_icon_##name[]; \
  extern "C" const std::size_t tt_icon_##name##_size;
// Each line declares one picture's bytes and size as external symbols; a name here without
// matching embedded data leaves an undefined symbol at link time.
TT_ICON(alchemist)
TT_ICON(archer)
TT_ICON(bard)
TT_ICON(berserker)
TT_ICON(cleric)
TT_ICON(druid)
TT_ICON(engineer)
TT_ICON(guardian)
TT_ICON(hunter)
TT_ICON(mage)
TT_ICON(monk)
TT_ICON(necromancer)
TT_ICON(ninja)
TT_ICON(paladin)
TT_ICON(ranger)
TT_ICON(rogue)
TT_ICON(shaman)
TT_ICON(summoner)
TT_ICON(warrior)
TT_ICON(default)
#undef TT_ICON

namespace tarvox {
namespace {

constexpr std::string_view kTarget = "tarvox_tabs::views::components::tab_button";

// The size is kept by address because an extern object's value is not a constant expression, and
// this lets kClasses and kDefaultPicture be constexpr.
struct Picture {
  const unsigned char* data;
  const std::size_t* size;
};

std::span<const std::uint8_t> bytes_of(const Picture& picture) {
  return {reinterpret_cast<const std::uint8_t*>(picture.data), *picture.size};
}

#define TT_PICTURE(name) \
  Picture { tt_icon_##name, &tt_icon_##name##_size }

struct ClassRow {
  std::string_view first;
  std::string_view second;
  Picture picture;
};

// The one list of classes: both tables are derived from it.
constexpr std::array<ClassRow, 19> kClasses{{
    {"Alchemist", "Alquimista", TT_PICTURE(alchemist)},
    {"Archer", "Arquero", TT_PICTURE(archer)},
    {"Bard", "Bardo", TT_PICTURE(bard)},
    {"Berserker", "Berserker", TT_PICTURE(berserker)},
    {"Cleric", "Clérigo", TT_PICTURE(cleric)},
    {"Druid", "Druida", TT_PICTURE(druid)},
    {"Engineer", "Ingeniero", TT_PICTURE(engineer)},
    {"Guardian", "Guardián", TT_PICTURE(guardian)},
    {"Hunter", "Cazador", TT_PICTURE(hunter)},
    {"Mage", "Mago", TT_PICTURE(mage)},
    {"Monk", "Monje", TT_PICTURE(monk)},
    {"Necromancer", "Nigromante", TT_PICTURE(necromancer)},
    {"Ninja", "Ninja", TT_PICTURE(ninja)},
    {"Paladin", "Paladín", TT_PICTURE(paladin)},
    {"Ranger", "Explorador", TT_PICTURE(ranger)},
    {"Rogue", "Pícaro", TT_PICTURE(rogue)},
    {"Shaman", "Chamán", TT_PICTURE(shaman)},
    {"Summoner", "Invocador", TT_PICTURE(summoner)},
    {"Warrior", "Guerrero", TT_PICTURE(warrior)},
}};

// The fallback picture has no ClassRow, so it never matches a title.
constexpr Picture kDefaultPicture = TT_PICTURE(default);

#undef TT_PICTURE

// detect_class returns this name when nothing matches, and class_icon upper-cases it, so an
// unknown title finds the fallback picture on the first lookup.
constexpr std::string_view kDefault = "DEFAULT";

}  // namespace

// The aliases keep kClasses order, which decides which row detect_class picks when a title holds
// several names.
std::vector<ClassAlias> build_class_aliases() {
  std::vector<ClassAlias> aliases;
  aliases.reserve(kClasses.size());
  for (const ClassRow& row : kClasses) aliases.push_back({std::string(row.first), std::string(row.second)});
  return aliases;
}

ImageMap load_class_icons() {
  struct Pair {
    std::string key;
    Picture picture;
  };
  std::vector<Pair> pairs;
  // Keys are upper-cased first names, the same form class_icon builds from a ClassAlias, so
  // lookups match whatever the letter case of the row.
  for (const ClassRow& row : kClasses) pairs.push_back({text::to_upper(row.first), row.picture});
  pairs.push_back({std::string(kDefault), kDefaultPicture});
  pairs.push_back({"default", kDefaultPicture});

  ImageMap images;
  // Each from_static call hands out a new identity, so the "DEFAULT" and "default" entries carry
  // different ids over the same bytes.
  for (const Pair& pair : pairs) images.insert_or_assign(pair.key, ImageHandle::from_static(bytes_of(pair.picture)));
  return images;
}

ClassAlias detect_class(std::string_view title) {
  // The match is a substring search: a title "Lv 40 Mago" lowers to "lv 40 mago", no earlier row's
  // names occur in it, and the Mage row's second name "mago" does, so {"Mage", "Mago"} is
  // returned.
  const std::string lowered = text::to_lower(title);
  for (const ClassAlias& row : *CLASS_ALIASES) {
    if (lowered.find(text::to_lower(row.first)) != std::string::npos) return row;
    if (lowered.find(text::to_lower(row.second)) != std::string::npos) return row;
  }
  return {std::string(kDefault), std::string(kDefault)};
}

// Upper-cases the first name to match load_class_icons' keys; the Spanish name plays no part in
// the lookup.
ImageHandle class_icon(const ClassAlias& character_class, const ImageMap& images) {
  const std::string key = text::to_upper(character_class.first);
  if (auto it = images.find(key); it != images.end()) return it->second;
  TT_WARN_F(kTarget, (logging::Fields{{"class", character_class.first}}),
            "Character class image not found, using fallback");
  if (auto it = images.find(std::string(kDefault)); it != images.end()) return it->second;
  TT_ERROR_F(kTarget, (logging::Fields{{"class", character_class.first}}),
             "DEFAULT image missing, falling back to first available");
  // Iteration order of an unordered_map is unspecified, so which picture this returns is not
  // fixed.
  if (!images.empty()) return images.begin()->second;
  // The pictures are compiled in: an empty table is a broken build.
  fatal("IMAGES is empty - embedded resources are missing (build error)");
}

}  // namespace tarvox
