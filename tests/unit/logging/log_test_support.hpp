// log_test_support.hpp: small helpers shared by the logging tests.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tarvox::logging::testing {

using tarvox::testing::read_file;
using tarvox::testing::TempDir;

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  // getline drops each '\n' and still returns a last line that has none. "a\n" gives {"a"}, and an
  // empty text gives no lines.
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

inline std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  // Builds a UTC time at whole seconds: utc(2024, 3, 1) is the midnight that starts that day.
  // Callers add any fractions.
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

}  // namespace tarvox::logging::testing
