// app_run.hpp: our program started under a bench session, and the times
// its log lines carry.
#pragma once

#include <optional>
#include <string>

#include "support/x_session.hpp"

namespace tarvox::bench {

// Wall-clock time in Unix milliseconds, comparable with log line stamps.
double wall_ms();

// "2026-12-15T08:20:25.768477Z" at the start of a log line, as Unix milliseconds.
std::optional<double> line_time_ms(const std::string& line);

// The first line of `text` that holds `needle`.
std::optional<std::string> line_with(const std::string& text, const std::string& needle);

// Our binary (or `binary`) on `session`'s display, its output in the session
// folder under `name`, with the UI's debug lines (first frame, resizes)
// turned on, or the log filter given.
testing::Process start_app(const testing::XSession& session, const std::string& name,
                           const std::string& log = "info,tarvox_tabs::ui=debug",
                           const std::string& binary = TT_BINARY);

// TT_BENCH_BEFORE: an earlier build of the program to measure beside ours
// (hotkeys and idle cost), or nothing.
std::optional<std::string> before_binary();

}  // namespace tarvox::bench
