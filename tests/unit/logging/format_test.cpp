/*
 * Tests the formatting functions: UTC timestamps and dates, text lines with optional colour and
 * target, JSON lines, and the escaping and cutting that keep each event on one safe line. Each
 * case builds an Event with sample(), formats it at the fixed kTime, then searches the result or
 * parses it with nlohmann::json.
 */
#include "logging/format.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "log_test_support.hpp"

namespace tarvox::logging {
namespace {

using testing::utc;

// 08:00:00 plus 123456 µs, so all six fraction digits are non-zero and visible.
const auto kTime = utc(2026, 12, 15, 8, 0, 0) + std::chrono::microseconds(123456);

Event sample(std::string message, Fields fields = {}) {
  // Level, target, file and line are fixed, so only the message and the fields vary between cases.
  return Event{Level::Info, "tarvox_tabs::startup", "src/main.cpp", 42, std::move(message), std::move(fields)};
}

TEST(Timestamp, Rfc3339UtcWithMicroseconds) {
  using namespace std::chrono;
  EXPECT_EQ(format_timestamp(kTime), "2026-12-15T08:00:00.123456Z");
  // The epoch still shows six zero digits after the point.
  EXPECT_EQ(format_timestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000000Z");
  // The fraction is cut, not rounded: 999'999'999 ns shows as .999999 and does not roll over into
  // the next second or day.
  EXPECT_EQ(format_timestamp(utc(2024, 2, 29, 23, 59, 59) + nanoseconds(999'999'999)), "2024-02-29T23:59:59.999999Z");
  EXPECT_EQ(format_date(utc(2024, 2, 29, 23, 59, 59)), "2024-02-29");
  EXPECT_EQ(format_date(utc(2024, 3, 1)), "2024-03-01");
}

TEST(TextLine, PlainFormWithAndWithoutTarget) {
  const auto event =
      sample("Tracing initialized", {{"version", "2.0.0"}, {"id", 7}, {"error", "Application already running"}});
  // Two blanks separate the time from the padded " INFO". Fields follow the message as key=value
  // in the given order, and only a value with a blank is quoted.
  EXPECT_EQ(format_text_line(event, kTime, {.colour = false, .with_target = false}),
            "2026-12-15T08:00:00.123456Z  INFO src/main.cpp:42: Tracing initialized version=2.0.0 id=7 "
            "error=\"Application already running\"\n");
  EXPECT_EQ(format_text_line(sample("Starting Tarvox Tabs"), kTime, {.colour = false, .with_target = true}),
            "2026-12-15T08:00:00.123456Z  INFO tarvox_tabs::startup: src/main.cpp:42: Starting Tarvox Tabs\n");
}

TEST(TextLine, ColourCodesOnlyWhenAsked) {
  const auto event = sample("Starting Tarvox Tabs", {{"count", 3}});
  // With colour, the level is wrapped in a green SGR code and a reset. Without colour, no ESC byte
  // appears anywhere.
  const auto coloured = format_text_line(event, kTime, {.colour = true, .with_target = true});
  EXPECT_NE(coloured.find("\x1b[32m INFO\x1b[0m"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("Starting Tarvox Tabs"), std::string::npos);
  EXPECT_NE(coloured.find("tarvox_tabs::startup"), std::string::npos);
  EXPECT_EQ(format_text_line(event, kTime, {.colour = false, .with_target = true}).find('\x1b'), std::string::npos);
}

// Titles and error texts come from outside: they must not break the line or
// smuggle escape codes into a terminal.
TEST(TextLine, ControlCharactersAndBadBytesStayOnOneLine) {
  const auto event = sample("two\nlines\r\tand \x1b[31mred\x1b[0m \xc2\x9b bad\xff end \xc3\xa9",
                            {{"error", "a\nb"}, {"title", "say \"hi\" \\ o/"}, {"empty", ""}});
  const auto line = format_text_line(event, kTime, {.colour = false, .with_target = true});
  // The newline is the last byte and the only one, so one event can never split into two lines.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(line.find("two\\nlines\\r\\tand \\u{1b}[31mred\\u{1b}[0m \\u{9b} bad\xef\xbf\xbd end \xc3\xa9"),
            std::string::npos)
      << line;
  // An empty value shows as "" so it still reads as a field. Quotes and backslashes inside quoted
  // values are backslashed.
  EXPECT_NE(line.find(" error=\"a\\nb\" title=\"say \\\"hi\\\" \\\\ o/\" empty=\"\"\n"), std::string::npos) << line;
}

TEST(JsonLine, IsOneValidObjectWithTheFieldsAndMessage) {
  const auto event = sample("Failed to seed window",
                            {{"id", std::uint32_t{4000000000u}}, {"delta", -3}, {"ok", false}, {"error", "boom"}});
  const auto line = format_json_line(event, kTime);
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  const auto json = nlohmann::json::parse(line);
  EXPECT_EQ(json["timestamp"], "2026-12-15T08:00:00.123456Z");
  EXPECT_EQ(json["level"], "INFO");
  EXPECT_EQ(json["target"], "tarvox_tabs::startup");
  EXPECT_EQ(json["filename"], "src/main.cpp");
  EXPECT_EQ(json["line_number"], 42);
  // The message is stored inside "fields" under "message", ahead of the event's own fields.
  EXPECT_EQ(json["fields"],
            nlohmann::json::parse(
                R"({"message":"Failed to seed window","id":4000000000,"delta":-3,"ok":false,"error":"boom"})"));
}

TEST(JsonLine, EscapesEverythingAndReplacesBadBytes) {
  std::string nasty = "q\"b\\s/\n\r\t\b\f\x01\x1f\x7f\x1b[0m\xc2\x9b";
  nasty += std::string("\0nul", 4);
  // Each invalid byte becomes one U+FFFD: the overlong form and the surrogate give six, and the
  // cut-off euro sign gives two. The complete euro sign and the emoji stay.
  nasty += " bad\xff\xc0\xaf\xed\xa0\x80 trunc\xe2\x82 ok\xe2\x82\xac \xf0\x9f\x98\x80";
  const auto line = format_json_line(sample(nasty, {{"error", nasty}}), kTime);
  ASSERT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find('\x1b'), std::string::npos);
  const auto json = nlohmann::json::parse(line);  // throws on invalid UTF-8 or escapes
  const std::string expected = std::string("q\"b\\s/\n\r\t\b\f\x01\x1f\x7f\x1b[0m\xc2\x9b") + std::string("\0nul", 4) +
                               " bad\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd trunc"
                               "\xef\xbf\xbd\xef\xbf\xbd ok\xe2\x82\xac \xf0\x9f\x98\x80";
  // After parsing, only the invalid bytes differ from the input. Quotes, controls, DEL, ESC and
  // NUL all come back exactly.
  EXPECT_EQ(json["fields"]["message"], expected);
  EXPECT_EQ(json["fields"]["error"], expected);
}

// A list in its debug form is shown as it is in text lines, where quoting it
// would escape every quote inside; JSON lines hold it as a string.
TEST(DebugValues, TextLinesShowThemAsTheyAreJsonLinesAsAString) {
  const auto event = sample("Registered hotkey", {{"key", "1"},
                                                  {"modifiers", DebugValue{R"(["ALT", "SHIFT"])"}},
                                                  {"none", DebugValue{"[]"}},
                                                  {"odd", DebugValue{"[\"a\nb\x1b\"]"}}});
  // A DebugValue is written unquoted, but its control characters are still escaped, so it stays on
  // one line.
  const auto text = format_text_line(event, kTime, {.colour = false, .with_target = true});
  EXPECT_NE(text.find(R"( Registered hotkey key=1 modifiers=["ALT", "SHIFT"] none=[] odd=["a\nb\u{1b}"])"
                      "\n"),
            std::string::npos)
      << text;
  const auto json = nlohmann::json::parse(format_json_line(event, kTime));
  EXPECT_EQ(json["fields"]["modifiers"], R"(["ALT", "SHIFT"])");
  EXPECT_EQ(json["fields"]["none"], "[]");
  // In JSON a DebugValue is a plain string: escaping is undone by the parser, so the raw newline
  // and ESC come back.
  EXPECT_EQ(json["fields"]["odd"], "[\"a\nb\x1b\"]");
}

// A huge window title reaches a log line as its first KiB, cut at a
// character boundary, then "…" and its whole length: in the message and in
// field values, in text and in JSON lines.
TEST(LongTexts, AreCutAtOneKibWithTheirFullLength) {
  // 1023 ASCII bytes and then a two-byte letter across the 1024 boundary.
  const std::string title = std::string(1023, 'a') + "Ã©" + std::string(4 * 1024 * 1024, 'z');
  // The cut keeps 1023 bytes because the two-byte letter would cross the 1024 mark. The mark then
  // gives title.size(), the whole length in bytes.
  const std::string kept = std::string(1023, 'a');
  const std::string mark = fmt::format("…({} bytes)", title.size());
  const auto event = sample(title, {{"title", title}, {"short", "fine"}});

  const auto text = format_text_line(event, kTime, {.colour = false, .with_target = true});
  // The 4 MiB text is cut in both places, so the whole line stays under three times the limit.
  EXPECT_LT(text.size(), 3 * kMaxTextBytes);
  EXPECT_NE(text.find(": " + kept + mark + " title=\"" + kept + mark + "\" short=fine\n"), std::string::npos)
      << text.substr(0, 200);

  const auto line = format_json_line(event, kTime);
  EXPECT_LT(line.size(), 3 * kMaxTextBytes);
  const auto json = nlohmann::json::parse(line);
  EXPECT_EQ(json["fields"]["message"], kept + mark);
  EXPECT_EQ(json["fields"]["title"], kept + mark);
  EXPECT_EQ(json["fields"]["short"], "fine");

  // Exactly the limit is not cut.
  const std::string limit(kMaxTextBytes, 'b');
  // A text of exactly kMaxTextBytes passes unchanged in both forms; the cut starts only above it.
  EXPECT_NE(format_text_line(sample(limit), kTime, {}).find(limit + "\n"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(format_json_line(sample(limit), kTime))["fields"]["message"], limit);
}

}  // namespace
}  // namespace tarvox::logging
