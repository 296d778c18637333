// utils.cpp: character names from titles, and the tab order.
#include "observers/utils.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/text/text.hpp"

namespace tarvox {
namespace {

// Folds only ASCII A–Z, so any other byte, including each byte of a non-ASCII UTF-8 letter, must
// match exactly; different lengths never match.
bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

// Two shapes are tried. First, the text between the first " - " and the next " (", trimmed:
// "Tarvox - Kael (Lv 5)" gives "Kael". Otherwise the title needs " - " and "Release" or "Tarvox"
// somewhere, and yields the trimmed text before the dash: "Kael - Tarvox" gives "Kael", while
// "Tarvox - Release" gives nothing.
std::optional<std::string> parse_character_name(std::string_view title) {
  constexpr std::string_view sep = " - ";
  const auto dash = title.find(sep);
  if (dash != std::string_view::npos) {
    const auto rest = title.substr(dash + sep.size());
    const auto paren = rest.find(" (");
    if (paren != std::string_view::npos) {
      const auto candidate = text::trim(rest.substr(0, paren));
      if (!candidate.empty()) return std::string(candidate);
    }
  }
  if (dash == std::string_view::npos) return std::nullopt;
  if (title.find("Release") == std::string_view::npos && title.find("Tarvox") == std::string_view::npos)
    return std::nullopt;
  const auto first = text::trim(title.substr(0, dash));
  // A leading digit rejects the name, as does a bare "Tarvox" in any ASCII case.
  if (first.empty() || equals_ascii_nocase(first, "Tarvox") || (first[0] >= '0' && first[0] <= '9'))
    return std::nullopt;
  return std::string(first);
}

// Matching is by substring, and each window is taken at most once. A name that matches nothing
// adds nothing, and a repeated name takes the next matching window. Moved-from entries stay in
// `windows` but are marked taken, so they are never read again.
std::vector<TabInstance> apply_tab_order(std::vector<TabInstance> windows, const std::vector<std::string>& names) {
  // Moved, never copied: a title can be megabytes long.
  std::vector<TabInstance> result;
  result.reserve(windows.size());
  std::vector<bool> taken(windows.size(), false);
  for (const auto& name : names) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
      if (!taken[i] && windows[i].title.find(name) != std::string::npos) {
        taken[i] = true;
        result.push_back(std::move(windows[i]));
        break;
      }
    }
  }
  std::vector<TabInstance> rest;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (!taken[i]) rest.push_back(std::move(windows[i]));
  // Sorting is by id alone; the stable sort keeps the input order among equal ids.
  std::stable_sort(rest.begin(), rest.end(), [](const TabInstance& a, const TabInstance& b) { return a.id < b.id; });
  result.insert(result.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return result;
}

}  // namespace tarvox
