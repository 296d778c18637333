// config_saver.cpp: saves configurations in a loop through the program's own
// save code, for tests that kill it or starve it of disk. Usage:
//   config-saver FIRST COUNT [TABS]
// saves COUNT configurations whose `accounts` run from FIRST up, each with
// TABS character names in `tabs_order` (to make the file long), into the
// folder XDG_DATA_HOME names. Prints "saved N" after each save; on the first
// failure prints "failed N <error>" and ends with status 1.
//   config-saver load
// loads the configuration once, as the program's start does, and prints
// "loaded <ms> ms, max_rss_kib <KiB>" (or "failed load <error>", status 1).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "models/config.hpp"
#include "support/config_sample.hpp"

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  // Unbuffered: a kill must not eat lines of saves that happened.
  [[maybe_unused]] const auto n = ::write(STDOUT_FILENO, text.data(), text.size());
}

int load_once() {
  const auto start = std::chrono::steady_clock::now();
  auto loaded = tarvox::Config::load();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (!loaded) {
    say("failed load " + loaded.error().display());
    return 1;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  say("loaded " + std::to_string(ms) + " ms, max_rss_kib " + std::to_string(usage.ru_maxrss));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "load") return load_once();
  if (argc < 3) {
    std::fprintf(stderr, "usage: config-saver FIRST COUNT [TABS] | config-saver load\n");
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
