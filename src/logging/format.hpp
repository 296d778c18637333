// format.hpp: turns an event into one line of text or one JSON object, always
// a single line with its line feed, whatever the message and fields hold.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "logging/log.hpp"

namespace tarvox::logging {

using Clock = std::chrono::system_clock;

// RFC 3339 in UTC with microseconds: "2026-12-15T08:00:00.123456Z".
std::string format_timestamp(Clock::time_point time);
// The UTC date: "2026-12-15".
std::string format_date(Clock::time_point time);

// A message or a text field longer than this is cut at a character boundary
// and marked with "…(<its whole length> bytes)", in text and JSON lines: a
// huge window title must not swell the log.
inline constexpr std::size_t kMaxTextBytes = 1024;

// `text` between double quotes, escaped as in text lines (quotes, backslashes,
// control characters; invalid UTF-8 replaced): safe to print on a terminal.
std::string quote_text(std::string_view text);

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
