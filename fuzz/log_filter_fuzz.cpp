// Fuzzes the log filter directives. Whatever the list, a filter comes out
// whose decisions are ordered by level, never below its most verbose
// threshold, and unchanged by empty pieces around the list.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check.hpp"
#include "input.hpp"
#include "logging/filter.hpp"

namespace {

using namespace tarvox::logging;

constexpr std::array kLevels{Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error};

void check_target(const Filter& filter, const Filter& padded, std::string_view target) {
  bool was_enabled = false;
  for (auto level : kLevels) {
    const bool on = filter.enabled(level, target);
    FUZZ_CHECK(on == padded.enabled(level, target));
    // A level that passes lets every more severe level pass too.
    FUZZ_CHECK(!was_enabled || on);
    was_enabled = on;
    if (on) FUZZ_CHECK(static_cast<std::uint8_t>(level) >= static_cast<std::uint8_t>(filter.max_level()));
  }
  FUZZ_CHECK(static_cast<std::uint8_t>(filter.threshold(target)) >= static_cast<std::uint8_t>(filter.max_level()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarvox::fuzz::Input in(data, size);
  const std::string target = in.text();
  const std::string directives(in.rest());

  std::vector<std::string> notes;
  const Filter filter = Filter::parse(directives, &notes);
  const Filter padded = Filter::parse(" ,," + directives + ", ");
  for (const auto& note : notes) FUZZ_CHECK(note.starts_with("ignoring log filter directive \""));

  check_target(filter, padded, target);
  for (std::string_view t : {"", "tarvox_tabs", "tarvox_tabs::ui", "sdl"}) check_target(filter, padded, t);
  return 0;
}
