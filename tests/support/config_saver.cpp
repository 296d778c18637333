// config_saver.cpp: saves configurations in a loop through the program's own
// save code, for tests that kill it or starve it of disk. Usage:
//   config-saver FIRST COUNT [TABS]
// saves COUNT configurations whose `accounts` run from FIRST up, each with
// TABS character names in `tabs_order` (to make the file long), into the
// folder XDG_DATA_HOME names. Prints "saved N" after each save; on the first
// failure prints "failed N <error>" and ends with status 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "models/config.hpp"
#include "support/config_sample.hpp"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  // Unbuffered: a kill must not eat lines of saves that happened.
  [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: config-saver FIRST COUNT [TABS]\n");
    return 2;
  }
  const auto first = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto count = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto tabs = argc > 3 ? static_cast<std::size_t>(std::strtoul(argv[3], nullptr, 10)) : std::size_t{200};
  for (std::uint32_t n = first; n < first + count; ++n) {
    if (auto saved = tarvox::Config::save(tarvox::testing::sample_config(n, tabs)); !saved) {
      say("failed " + std::to_string(n) + " " + saved.error().display());
      return 1;
    }
    say("saved " + std::to_string(n));
  }
  return 0;
}
