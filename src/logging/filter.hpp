// filter.hpp: which events pass, from a comma-separated list of directives
// ("info", "tarvox_tabs::ui=debug", "sdl=off").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log.hpp"

namespace tarvox::logging {

// A level threshold: events at `level` and above pass; Off lets nothing pass.
enum class LevelFilter : std::uint8_t { Trace, Debug, Info, Warn, Error, Off };

std::optional<LevelFilter> parse_level_filter(std::string_view name);  // ASCII case-insensitive

class Filter {
 public:
  // Pieces that do not parse are skipped; each one leaves a note in `notes`.
  // A list without any valid directive lets ERROR events through only.
  static Filter parse(std::string_view directives, std::vector<std::string>* notes = nullptr);

  // The most specific directive whose target is the event's target or one
  // of its "::" ancestors decides; a bare level is the least specific.
  // Allocation-free: called for every log call.
  bool enabled(Level level, std::string_view target) const;

  // The threshold that applies to `target` itself.
  LevelFilter threshold(std::string_view target) const;

  // The most verbose threshold of any directive: below it nothing passes.
  LevelFilter max_level() const { return max_level_; }

 private:
  struct Directive {
    std::string target;  // empty: every target
    LevelFilter level;
  };
  std::vector<Directive> directives_;  // most specific (longest target) first
  LevelFilter max_level_ = LevelFilter::Off;
};

}  // namespace tarvox::logging
