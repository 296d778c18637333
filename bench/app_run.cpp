// app_run.cpp: starting our program for a measure, reading its log stamps.
#include "app_run.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace tarvox::bench {

// Uses CLOCK_REALTIME rather than a monotonic clock, because the value is compared with the UTC
// stamps that line_time_ms reads from log lines.
double wall_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::optional<double> line_time_ms(const std::string& line) {
  int year, month, day, hour, minute;
  double second;
  // A line that does not begin with a stamp matches fewer than six fields, and the function
  // returns nothing.
  if (std::sscanf(line.c_str(), "%d-%d-%dT%d:%d:%lfZ", &year, &month, &day, &hour, &minute, &second) != 6)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // For a stamp ending in 25.768477, tm_sec is set to 25 and timegm reads tm as UTC. The 0.768477
  // left over is added back before scaling to milliseconds.
  tm.tm_sec = static_cast<int>(second);
  return (static_cast<double>(timegm(&tm)) + (second - tm.tm_sec)) * 1e3;
}

std::optional<std::string> line_with(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) return line;
  return std::nullopt;
}

testing::Process start_app(const testing::XSession& session, const std::string& name, const std::string& log,
                           const std::string& binary) {
  testing::SpawnOptions options;
  options.argv = {binary};
  options.env = {{"NO_COLOR", "1"}, {"TARVOX_TABS_LOG", log}};
  options.stdout_path = session.dir() / (name + ".out");
  options.stderr_path = session.dir() / (name + ".err");
  return session.spawn(options);
}

std::optional<std::string> before_binary() {
  const char* path = std::getenv("TT_BENCH_BEFORE");
  // An empty value counts the same as an unset one.
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path);
}

}  // namespace tarvox::bench
