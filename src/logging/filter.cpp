// filter.cpp: parsing the directives and matching targets against them.
#include "logging/filter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "logging/format.hpp"

namespace tarvox::logging {
namespace {

// Folds only A to Z, so bytes outside ASCII must match exactly: "INFO" equals "info", but
// non-ASCII letters never fold.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Empty or all-blank input gives an empty view; otherwise the span from the first to the last
// non-blank byte, so " info\t" gives "info".
std::string_view trim_ascii(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

// A target path: "name" or "name::name…", names of letters, digits, '_' and '-'.
bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  std::size_t start = 0;
  while (true) {
    // Each pass takes the name up to the next "::". An empty name rejects "a::", "::a" and
    // "a::::b", and in "a:::b" the second name ":b" fails the letter check.
    const auto sep = target.find("::", start);
    const auto name = target.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (name.empty()) return false;
    for (char c : name) {
      const bool ok =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      if (!ok) return false;
    }
    if (sep == std::string_view::npos) return true;
    start = sep + 2;
  }
}

// `target` is `prefix` itself or lies below it at a "::" boundary.
bool covers(std::string_view prefix, std::string_view target) {
  // An empty prefix comes from a bare level and covers every target.
  if (prefix.empty()) return true;
  if (!target.starts_with(prefix)) return false;
  // The boundary check keeps "tarvox" from covering "tarvox_tabs": after the prefix must come the
  // end or "::".
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

}  // namespace

std::optional<LevelFilter> parse_level_filter(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, LevelFilter>, 6> kNames{{
      {"trace", LevelFilter::Trace},
      {"debug", LevelFilter::Debug},
      {"info", LevelFilter::Info},
      {"warn", LevelFilter::Warn},
      {"error", LevelFilter::Error},
      {"off", LevelFilter::Off},
  }};
  // Linear scan over the six names: "WARN" folds to "warn" and gives Warn; anything else gives
  // nullopt.
  for (const auto& [text, level] : kNames)
    if (iequals(name, text)) return level;
  return std::nullopt;
}

Filter Filter::parse(std::string_view directives, std::vector<std::string>* notes) {
  Filter filter;
  auto note = [&](std::string_view piece, std::string_view why) {
    // The piece comes from the environment: quoted and escaped, so it cannot
    // drive the terminal the note is printed on.
    if (notes) notes->push_back(fmt::format("ignoring log filter directive {}: {}", quote_text(piece), why));
  };

  std::size_t start = 0;
  // The test uses <= so the piece after the last comma is read, or the whole string when there is
  // no comma. Setting start to end + 1 past the size ends the loop, and empty pieces such as the
  // middle of "info,,ui=debug" are skipped.
  while (start <= directives.size()) {
    const auto comma = directives.find(',', start);
    const auto end = comma == std::string_view::npos ? directives.size() : comma;
    const auto piece = trim_ascii(directives.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;

    std::string_view target;
    std::string_view level_text = piece;
    // Without '=' the target stays empty, so the level applies to every target. With '=' both
    // sides are trimmed, and "=debug" leaves an empty target that valid_target rejects.
    if (const auto eq = piece.find('='); eq != std::string_view::npos) {
      target = trim_ascii(piece.substr(0, eq));
      level_text = trim_ascii(piece.substr(eq + 1));
      if (!valid_target(target)) {
        note(piece, "not a target path");
        continue;
      }
    }
    const auto level = parse_level_filter(level_text);
    if (!level) {
      note(piece, "not a level (trace, debug, info, warn, error, off)");
      continue;
    }
    // A later directive for the same target replaces the earlier one.
    std::erase_if(filter.directives_, [&](const Directive& d) { return d.target == target; });
    filter.directives_.push_back(Directive{std::string(target), *level});
  }

  // Every piece was rejected, or the list was empty: only ERROR passes, as the header promises.
  if (filter.directives_.empty()) filter.directives_.push_back(Directive{"", LevelFilter::Error});
  // Longest target first, which lets threshold stop at the first match. The sort is stable, but
  // targets are unique after the erase above, so ties only matter between different targets of
  // equal length.
  std::stable_sort(filter.directives_.begin(), filter.directives_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  // max_level_ starts at Off, and the minimum over the enum order Trace < … < Off is the most
  // verbose level: "warn,sdl=off,ui=debug" gives Debug.
  for (const auto& d : filter.directives_) filter.max_level_ = std::min(filter.max_level_, d.level);
  return filter;
}

LevelFilter Filter::threshold(std::string_view target) const {
  // Sorted by target length, so the first match is the most specific one.
  for (const auto& d : directives_)
    if (covers(d.target, target)) return d.level;
  // Reached only when no bare level exists, since an empty target covers everything.
  return LevelFilter::Off;
}

bool Filter::enabled(Level level, std::string_view target) const {
  const auto threshold_level = threshold(target);
  // Level and LevelFilter share numbering from Trace to Error, so Warn (3) passes an Info (2)
  // threshold and Debug (1) does not.
  return threshold_level != LevelFilter::Off &&
         static_cast<std::uint8_t>(level) >= static_cast<std::uint8_t>(threshold_level);
}

}  // namespace tarvox::logging
