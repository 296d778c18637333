// format.hpp: turns an event into one line of text or one JSON object, always
// a single line with its line feed, whatever the message and fields hold.
#pragma once

#include <chrono>
#include <string>

#include "logging/log.hpp"

namespace tarvox::logging {

using Clock = std::chrono::system_clock;

// RFC 3339 in UTC with microseconds: "2026-12-15T08:00:00.123456Z".
std::string format_timestamp(Clock::time_point time);
// The UTC date: "2026-12-15".
std::string format_date(Clock::time_point time);

struct TextStyle {
  bool colour = true;        // ANSI colour codes
  bool with_target = false;  // the target after the level
};

// "<time> <LEVEL> [<target>:] <file>:<line>: <message> name=value …\n".
// Control characters are escaped (\n, \r, \t, \u{1b}) and invalid UTF-8 is
// replaced, so a line never breaks and never carries foreign escape codes.
std::string format_text_line(const Event& event, Clock::time_point time, TextStyle style);

// {"timestamp":…,"level":…,"target":…,"filename":…,"line_number":…,
//  "fields":{"message":…, …}}\n; valid JSON, no colour codes.
std::string format_json_line(const Event& event, Clock::time_point time);

}  // namespace tarvox::logging
