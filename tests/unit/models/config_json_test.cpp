// The configuration's JSON reading rules and writing format.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include "models/config.hpp"
#include "support/config_sample.hpp"

namespace tarvox {
namespace {

using testing::kDefaultFile;

// DEFAULT_CONFIG parses to three ALT+SHIFT hotkeys, no tabs, 8 accounts, no x or y and no colours.
// Writing that record must give kDefaultFile byte for byte.
TEST(ConfigJson, DefaultConfigReadsAndWritesTheDefaultFile) {
  auto config = parse_config(DEFAULT_CONFIG);
  ASSERT_TRUE(config) << config.error().text;
  // The Config fields are initialised in this order: hot_keys, tabs_order, accounts, x, y,
  // character_colors.
  const Config expected{{{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                         {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                         {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}},
                        {},
                        8,
                        std::nullopt,
                        std::nullopt,
                        {}};
  EXPECT_EQ(*config, expected);
  EXPECT_EQ(write_config(*config), kDefaultFile);
  // The written file reads back as the same record.
  EXPECT_EQ(parse_config(kDefaultFile).value(), expected);
}

// Only hot_keys, tabs_order and accounts are required. Given empty lists and zero, the record
// equals a default-built Config, so x, y and character_colors may be left out.
TEST(ConfigJson, AcceptedShapes) {
  auto minimal = parse_config(R"({"hot_keys":[],"tabs_order":[],"accounts":0})");
  ASSERT_TRUE(minimal) << minimal.error().text;
  EXPECT_EQ(*minimal, Config{});

  // Unknown keys (with nested values, even repeated) are skipped at both levels,
  // a repeated colour name keeps the later value, null and the range limits are accepted.
  auto rich = parse_config(R"(
    {
      "extra": {"a": [1, {"b": null}, "x", true, 2.5]},
      "hot_keys": [{"key": "F1", "modifiers": ["ctrl"], "note": [[{}]], "action": "BackWindow", "note": 1}],
      "tabs_order": ["Alice", "Bob"],
      "extra": [],
      "accounts": 4294967295,
      "x": null,
      "y": -2147483648,
      "character_colors": {"Alice": 3, "Bob": 255, "Alice": 7}
    }
  )");
  ASSERT_TRUE(rich) << rich.error().text;
  // Here 4294967295 is the largest u32 and -2147483648 the smallest i32, and both are accepted.
  // "x": null reads as no value. Alice takes 7, the later of her two entries, and Bob keeps 255,
  // the largest u8.
  const Config expected{{{"F1", {"ctrl"}, HotkeyAction::BackWindow}},
                        {"Alice", "Bob"},
                        4294967295u,
                        std::nullopt,
                        std::numeric_limits<std::int32_t>::min(),
                        {{"Alice", 7}, {"Bob", 255}}};
  EXPECT_EQ(*rich, expected);

  // 2147483647 is the largest i32, and -0 reads as the integer 0.
  auto positive = parse_config(R"({"hot_keys":[],"tabs_order":[],"accounts":0,"x":2147483647,"y":-0})");
  ASSERT_TRUE(positive) << positive.error().text;
  EXPECT_EQ(positive->x, 2147483647);
  EXPECT_EQ(positive->y, 0);
}

TEST(ConfigJson, RejectedRecordsNameTheFaultAndWhereReadingStopped) {
  struct Case {
    std::string json;
    std::string error;
  };
  // base is 43 characters and has no closing brace, so each case can append its own fields.
  const std::string base = R"({"hot_keys":[],"tabs_order":[],"accounts":0)";
  // The column is the last character read. In base plus ,"x":1,"x":2 that is the closing quote of
  // the second x, column 53. A missing field is reported at the object's closing brace, column 31
  // for a 31-character text. A wrong top-level value stops at its end: column 3 for the string
  // "x", column 1 for the opening bracket of a sequence.
  const Case cases[] = {
      {base + R"(,"x":1,"x":2})", "duplicate field `x` at line 1 column 53"},
      {R"({"hot_keys":[{"key":"1","key":"2","modifiers":[],"action":"Exit"}],"tabs_order":[],"accounts":0})",
       "duplicate field `key` at line 1 column 29"},
      {R"({"hot_keys":[],"tabs_order":[]})", "missing field `accounts` at line 1 column 31"},
      {R"({"tabs_order":[],"accounts":0})", "missing field `hot_keys` at line 1 column 30"},
      {R"({"hot_keys":[{"modifiers":[],"action":"Exit"}],"tabs_order":[],"accounts":0})",
       "missing field `key` at line 1 column 45"},
      {R"({"hot_keys":[{"key":"1","action":"Exit"}],"tabs_order":[],"accounts":0})",
       "missing field `modifiers` at line 1 column 40"},
      {R"({"hot_keys":[{"key":"1","modifiers":[],"action":"exit"}],"tabs_order":[],"accounts":0})",
       "unknown variant `exit`, expected one of `NextWindow`, `BackWindow`, `Exit` at line 1 column 54"},
      {R"({"hot_keys":[],"tabs_order":[],"accounts":-1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 44"},
      {R"({"hot_keys":[],"tabs_order":[],"accounts":8.0})",
       "invalid type: floating point `8.0`, expected u32 at line 1 column 45"},
      {R"({"hot_keys":[],"tabs_order":[],"accounts":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 52"},
      {base + R"(,"character_colors":{"Alice":256}})", "invalid value: integer `256`, expected u8 at line 1 column 75"},
      {base + R"(,"x":2147483648})", "invalid value: integer `2147483648`, expected i32 at line 1 column 58"},
      {base + R"(,"x":-2147483649})", "invalid value: integer `-2147483649`, expected i32 at line 1 column 59"},
      {R"({"hot_keys":[],"tabs_order":[],"accounts":null})", "invalid type: null, expected u32 at line 1 column 46"},
      {base + R"(,"character_colors":null})", "invalid type: null, expected a map at line 1 column 67"},
      {R"({"hot_keys":["a"],"tabs_order":[],"accounts":0})",
       "invalid type: string \"a\", expected struct HotKey at line 1 column 16"},
      {R"({"hot_keys":[],"tabs_order":[1],"accounts":0})",
       "invalid type: integer `1`, expected a string at line 1 column 30"},
      {R"({"hot_keys":[{"key":"1","modifiers":true,"action":"Exit"}],"tabs_order":[],"accounts":0})",
       "invalid type: boolean `true`, expected a sequence at line 1 column 40"},
      {R"("x")", "invalid type: string \"x\", expected struct Config at line 1 column 3"},
      {"5", "invalid type: integer `5`, expected struct Config at line 1 column 1"},
      {"[1]", "invalid type: sequence, expected struct Config at line 1 column 1"},
      {"{\n  \"hot_keys\": [],\n  \"tabs_order\": []\n}", "missing field `accounts` at line 4 column 1"},
  };
  // Every case must fail, and its text must match exactly, including the position.
  for (const auto& c : cases) {
    auto result = parse_config(c.json);
    ASSERT_FALSE(result) << c.json;
    EXPECT_EQ(result.error().text, c.error) << c.json;
  }
}

TEST(ConfigJson, TextMustBeOneValueWithOnlyWhiteSpaceAround) {
  const std::string valid = R"({"hot_keys":[],"tabs_order":[],"accounts":0})";
  // Spaces, tabs, carriage returns and newlines are allowed before and after the value.
  EXPECT_TRUE(parse_config(" \t\r\n" + valid + "\n\n "));

  struct Case {
    std::string json;
    std::string position;
  };
  // valid is 44 characters, so the extra x after a space sits at column 46 and a NUL right after
  // the value at column 45. An empty text reports column 0 because nothing was read.
  const Case cases[] = {
      {valid + " x", " at line 1 column 46"},
      {valid + "\n\n  {}", " at line 3 column 3"},
      {"", " at line 1 column 0"},
      {R"({"hot_keys":[])", " at line 1 column 14"},
      {"\xEF\xBB\xBF" + valid, " at line 1 column 1"},         // a byte order mark is not white space
      {valid + std::string("\0", 1), " at line 1 column 45"},  // nor is a NUL byte
      {valid + std::string("\n\0{}", 4), " at line 2 column 1"},
      {R"({"hot_keys":[],"tabs_order":["a\u0001"],"accounts":0})", ""},
      {"{\"hot_keys\":[],\"tabs_order\":[\"\x01\"],\"accounts\":0}", ""},  // unescaped control character
      {"{\"hot_keys\":[],\"tabs_order\":[\"\xFF\"],\"accounts\":0}", ""},  // not UTF-8
  };
  // Every error text, positioned or not, must end with a line and column.
  const std::regex ends_with_position(".+ at line [0-9]+ column [0-9]+");
  for (const auto& c : cases) {
    auto result = parse_config(c.json);
    // Cases with no position may parse or fail. Only when they fail must the message still carry a
    // position.
    if (c.position.empty() && result) continue;  // an escaped control character is fine
    ASSERT_FALSE(result) << c.json;
    const std::string& text = result.error().text;
    EXPECT_TRUE(std::regex_match(text, ends_with_position)) << text;
    // The text must not contain json.exception, so only the reader's own wording reaches the
    // caller.
    EXPECT_EQ(text.find("json.exception"), std::string::npos) << text;
    if (!c.position.empty()) {
      EXPECT_TRUE(text.ends_with(c.position)) << text;
    }
  }
}

// Nesting far deeper than a configuration can be is a fault, even under a key
// that is ignored: the reader stops at the limit instead of following it.
TEST(ConfigJson, NestingDeeperThanTheLimitIsRejected) {
  // head opens the record and ends with the colon of an ignored key, so every bracket added after
  // it is one more level below the record's object.
  const std::string head = R"({"hot_keys":[],"tabs_order":[],"accounts":0,"extra":)";
  // The record's own object is one level, so the ignored value may take the rest.
  auto nested = [&](std::size_t depth, bool closed) {
    std::string text = head + std::string(depth, '[');
    if (closed) text += std::string(depth, ']') + "}";
    return text;
  };
  // kMaxJsonDepth counts the record's own object. limit - 1 brackets therefore make exactly limit
  // levels and are accepted.
  const std::size_t limit = kMaxJsonDepth;
  EXPECT_TRUE(parse_config(nested(limit - 1, true)));
  // With limit brackets, the last one, at column head.size() + limit, would open level limit + 1.
  // That bracket is where the reader stops.
  const std::string at_limit =
      fmt::format("nesting deeper than {} levels at line 1 column {}", limit, head.size() + limit);
  // Closing the brackets makes no difference: the reader stops at the extra level before it could
  // reach the closing brackets.
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "never closed");
    auto over = parse_config(nested(limit, closed));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().text, at_limit);
    // Millions of levels stop at the same place, without building them.
    auto deep = parse_config(nested(25'000'000, closed));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text, at_limit);
  }
  // Objects count as levels too.
  std::string objects = head;
  // Each {"a": opens one object level, so limit of them after head give limit + 1 levels.
  for (std::size_t i = 0; i < limit; ++i) objects += R"({"a":)";
  auto deep_objects = parse_config(objects);
  ASSERT_FALSE(deep_objects);
  EXPECT_TRUE(deep_objects.error().text.starts_with(fmt::format("nesting deeper than {} levels", limit)));
}

TEST(ConfigJson, WritingFormatEscapesOnlyWhatJsonNeeds) {
  Config config;
  config.hot_keys = {{"F12", {}, HotkeyAction::Exit}};
  config.tabs_order = {"Ñandú ★", "q\"b\\s", "nl\ntab\tcr\rbs\bff\f", std::string("c\x01\x1f\x7f", 4)};
  config.accounts = 4294967295u;
  config.x = -5;
  config.y = 2147483647;
  config.character_colors = {{"Zoë", 10}};
  const std::string expected =
      "{\n"
      "  \"hot_keys\": [\n"
      "    {\n"
      "      \"key\": \"F12\",\n"
      "      \"modifiers\": [],\n"
      "      \"action\": \"Exit\"\n"
      "    }\n"
      "  ],\n"
      "  \"tabs_order\": [\n"
      "    \"Ñandú ★\",\n"
      "    \"q\\\"b\\\\s\",\n"
      "    \"nl\\ntab\\tcr\\rbs\\bff\\f\",\n"
      "    \"c\\u0001\\u001f\x7f\"\n"
      "  ],\n"
      "  \"accounts\": 4294967295,\n"
      "  \"x\": -5,\n"
      "  \"y\": 2147483647,\n"
      "  \"character_colors\": {\n"
      "    \"Zoë\": 10\n"
      "  }\n"
      "}";
  EXPECT_EQ(write_config(config), expected);
  // The escaped text reads back as the same record, so the escapes are lossless.
  EXPECT_EQ(parse_config(expected).value(), config);
}

// Writing the same record twice gives the same bytes, and those bytes parse back to a record equal
// to the original.
TEST(ConfigJson, WrittenRecordsReadBackEqualAndWriteTheSameBytes) {
  Config config = testing::default_config();
  config.tabs_order = {"Alice", "Bob"};
  config.character_colors = {{"Alice", 1}, {"Bob", 2}, {"Carol", 0}, {"Dave", 10}};
  config.x = 0;
  const std::string text = write_config(config);
  EXPECT_EQ(write_config(config), text);
  EXPECT_EQ(parse_config(text).value(), config);
}

}  // namespace
}  // namespace tarvox
