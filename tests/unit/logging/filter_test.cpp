/*
 * Tests Filter::parse, which turns comma-separated directives into per-target thresholds, and
 * log_settings_from, which reads the filter text and the JSON and colour switches through a lookup
 * function. Filter cases are rows of directives, level, target and the expected enabled() answer.
 * Settings cases pass a map in place of the environment, so no real variable is read or changed.
 */
#include "logging/filter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "logging/log_env.hpp"

namespace tarvox::logging {
namespace {

using L = Level;

TEST(Filter, DecidesByTheMostSpecificDirective) {
  struct Case {
    std::string_view directives;
    Level level;
    std::string_view target;
    bool enabled;
  };
  // For example, "warn,tarvox_tabs=debug" lets Debug pass for "tarvox_tabs::ui". For
  // "tarvox_tabsx" only the bare warn applies, so Debug is refused there and Warn passes. With an
  // empty list only Error passes.
  const Case cases[] = {
      // the default
      {"info,tarvox_tabs=info", L::Info, "tarvox_tabs::startup", true},
      {"info,tarvox_tabs=info", L::Warn, "sdl", true},
      {"info,tarvox_tabs=info", L::Debug, "tarvox_tabs::ui", false},
      {"info,tarvox_tabs=info", L::Trace, "other", false},
      // a bare level covers every target
      {"debug", L::Debug, "tarvox_tabs::events::window", true},
      {"debug", L::Debug, "sdl", true},
      {"debug", L::Trace, "sdl", false},
      // targets match themselves and what lies below them at "::"
      {"warn,tarvox_tabs=debug", L::Debug, "tarvox_tabs", true},
      {"warn,tarvox_tabs=debug", L::Debug, "tarvox_tabs::ui", true},
      {"warn,tarvox_tabs=debug", L::Debug, "tarvox_tabsx", false},
      {"warn,tarvox_tabs=debug", L::Debug, "tarvox_tabs:ui", false},
      {"warn,tarvox_tabs::ui=debug", L::Debug, "tarvox_tabs", false},
      {"warn,tarvox_tabs=debug", L::Warn, "tarvox_tabsx", true},
      // most specific wins, whatever the order
      {"tarvox_tabs=error,tarvox_tabs::ui=trace", L::Trace, "tarvox_tabs::ui::x", true},
      {"tarvox_tabs::ui=trace,tarvox_tabs=error", L::Trace, "tarvox_tabs::ui", true},
      {"tarvox_tabs::ui=trace,tarvox_tabs=error", L::Warn, "tarvox_tabs::config", false},
      {"trace,tarvox_tabs=error", L::Warn, "tarvox_tabs::config", false},
      // the later of two directives for one target
      {"tarvox_tabs=debug,tarvox_tabs=warn", L::Info, "tarvox_tabs", false},
      // off
      {"info,sdl=off", L::Error, "sdl", false},
      {"off", L::Error, "tarvox_tabs", false},
      {"off,tarvox_tabs::ui=info", L::Info, "tarvox_tabs::ui", true},
      // no directive for the target and no bare level: nothing passes
      {"tarvox_tabs=trace", L::Error, "sdl", false},
      // empty list, empty pieces, letter case, blanks
      {"", L::Error, "tarvox_tabs", true},
      {"", L::Warn, "tarvox_tabs", false},
      {" , ,", L::Error, "x", true},
      {",,debug,", L::Debug, "x", true},
      {"DeBuG", L::Debug, "x", true},
      {" warn , tarvox_tabs = TRACE ", L::Trace, "tarvox_tabs::ui", true},
      // bad pieces are skipped; the rest still applies
      {"info,tarvox_tabs=loud", L::Info, "tarvox_tabs", true},
      {"info,tarvox_tabs=loud", L::Debug, "tarvox_tabs", false},
      {"verbose,=debug,a=b=c", L::Error, "x", true},  // nothing valid: ERROR only
      {"verbose,=debug,a=b=c", L::Warn, "x", false},
  };
  for (const auto& c : cases) {
    // Parsing never fails as a whole: bad pieces are dropped and each row still gives a usable
    // filter.
    const auto filter = Filter::parse(c.directives);
    EXPECT_EQ(filter.enabled(c.level, c.target), c.enabled)
        << '"' << c.directives << "\" " << level_name(c.level) << ' ' << c.target;
  }
}

TEST(Filter, NotesEachBadDirective) {
  std::vector<std::string> notes;
  // "verbose", "tarvox_tabs=loud", "=debug" and "a b=info" are bad, which gives four notes. The
  // empty piece adds none, and the valid last directive still takes effect.
  const auto filter = Filter::parse("info,verbose,tarvox_tabs=loud,=debug,a b=info,,tarvox_tabs::ui=debug", &notes);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_NE(notes[0].find("\"verbose\""), std::string::npos) << notes[0];
  EXPECT_NE(notes[1].find("\"tarvox_tabs=loud\""), std::string::npos) << notes[1];
  EXPECT_TRUE(filter.enabled(L::Debug, "tarvox_tabs::ui"));

  notes.clear();
  (void)Filter::parse("info,tarvox_tabs=info", &notes);
  EXPECT_TRUE(notes.empty());
}

// The directives come from the environment and the note goes to a terminal:
// escape sequences and quotes in them are shown escaped, never raw.
TEST(Filter, NotesShowAHostileDirectiveEscaped) {
  std::vector<std::string> notes;
  (void)Filter::parse("\x1b]0;owned\x07\x1b[2J\"q\"\x9b=x,tarvox_tabs=\x1b[31mred", &notes);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].substr(0, notes[0].find(':')),
            "ignoring log filter directive \"\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\\"q\\\"\xef\xbf\xbd=x\"")
      << notes[0];
  EXPECT_NE(notes[1].find("\"tarvox_tabs=\\u{1b}[31mred\""), std::string::npos) << notes[1];
  // Whatever the input, no byte of a note is a C0 control character or DEL.
  for (const auto& note : notes)
    for (unsigned char c : note) EXPECT_FALSE(c < 0x20 || c == 0x7f) << note;
}

TEST(Filter, MaxLevelIsTheMostVerboseDirective) {
  // max_level is the most verbose threshold over all directives, so one trace target raises it to
  // Trace.
  EXPECT_EQ(Filter::parse("info,tarvox_tabs=info").max_level(), LevelFilter::Info);
  EXPECT_EQ(Filter::parse("warn,tarvox_tabs::ui=trace").max_level(), LevelFilter::Trace);
  // With no directives only Error passes, so Error is the maximum.
  EXPECT_EQ(Filter::parse("").max_level(), LevelFilter::Error);
  EXPECT_EQ(Filter::parse("off").max_level(), LevelFilter::Off);
  // A target keeps its own threshold even when the bare level is off.
  EXPECT_EQ(Filter::parse("off,sdl=debug").threshold("sdl"), LevelFilter::Debug);
}

// Environment variables, given as a map; a missing key is an unset variable.
LogSettings settings_for(const std::map<std::string, std::string>& vars) {
  // An absent key gives nullptr, which stands for an unset variable. Otherwise the pointer refers
  // into the map's string and stays valid while vars does.
  return log_settings_from([&](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

TEST(LogSettings, FilterTextComesFromTheFirstSetVariable) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string directives;
  };
  // TARVOX_TABS_LOG wins whenever it is set, even to an empty value. A value that is not UTF-8
  // counts as unset, so LOG_LEVEL or the default is used instead.
  const Case cases[] = {
      {{}, "info,tarvox_tabs=info"},
      {{{"TARVOX_TABS_LOG", "debug"}}, "debug"},
      {{{"TARVOX_TABS_LOG", "debug"}, {"LOG_LEVEL", "trace"}}, "debug"},
      {{{"TARVOX_TABS_LOG", ""}, {"LOG_LEVEL", "trace"}}, ""},  // set but empty still counts
      {{{"LOG_LEVEL", "warn"}}, "warn"},
      {{{"LOG_LEVEL", ""}}, ""},
      {{{"TARVOX_TABS_LOG", "de\xffug"}, {"LOG_LEVEL", "warn"}}, "warn"},  // not UTF-8: as if unset
      {{{"TARVOX_TABS_LOG", "\xff"}}, "info,tarvox_tabs=info"},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_for(c.vars).directives, c.directives);
}

TEST(LogSettings, JsonAndColourSwitches) {
  struct Case {
    std::optional<std::string> json;
    bool selects_json;
  };
  // Only "1" or "true" in any letter case, with nothing around them, turns JSON on. Blanks, other
  // words, "0" and unset all leave it off.
  const Case json_cases[] = {{"1", true},      {"true", true}, {"TRUE", true},   {"tRuE", true},
                             {" 1", false},    {"yes", false}, {"0", false},     {"", false},
                             {"true ", false}, {"1 ", false},  {"truth", false}, {std::nullopt, false}};
  for (const auto& c : json_cases) {
    std::map<std::string, std::string> vars;
    if (c.json) vars["TARVOX_TABS_JSON"] = *c.json;
    EXPECT_EQ(settings_for(vars).json, c.selects_json) << c.json.value_or("<unset>");
  }

  EXPECT_TRUE(settings_for({}).colour);
  // An empty NO_COLOR leaves colour on. Any non-empty value, even "0", turns it off.
  EXPECT_TRUE(settings_for({{"NO_COLOR", ""}}).colour);
  EXPECT_FALSE(settings_for({{"NO_COLOR", "1"}}).colour);
  EXPECT_FALSE(settings_for({{"NO_COLOR", "0"}}).colour);
}

}  // namespace
}  // namespace tarvox::logging
