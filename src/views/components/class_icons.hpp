// class_icons.hpp: the character class guessed from a window title, and the
// compiled-in picture of each class (the default one is also the window icon).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "views/components/image_handle.hpp"

namespace tarvox {

// A class's name and its Spanish name (several are the same word).
struct ClassAlias {
  std::string first;
  std::string second;
  bool operator==(const ClassAlias&) const = default;
};

using ImageMap = std::unordered_map<std::string, ImageHandle>;

// A process-wide table built on first use, once, whichever thread gets there first.
template <class T, T (*Build)()>
class LazyTable {
 public:
  const T& get() const {
    static const T table = Build();
    return table;
  }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
};

std::vector<ClassAlias> build_class_aliases();
ImageMap load_class_icons();

// The 19 classes in ascending order of their first names: the first row that
// matches a title wins.
inline constexpr LazyTable<std::vector<ClassAlias>, build_class_aliases> CLASS_ALIASES{};
// One picture per class under its upper-cased first name, plus "DEFAULT" and
// "default" (the same picture).
inline constexpr LazyTable<ImageMap, load_class_icons> IMAGES{};

// The first row whose first or Spanish name is in the title, letter case
// aside; ("DEFAULT", "DEFAULT") when none is.
ClassAlias detect_class(std::string_view title);

// The class's picture; falls back to "DEFAULT" (with a WARN), then to any
// picture (with an ERROR); ends the process when `images` is empty.
ImageHandle class_icon(const ClassAlias& character_class, const ImageMap& images);
inline ImageHandle class_icon(const ClassAlias& character_class) { return class_icon(character_class, *IMAGES); }

}  // namespace tarvox
