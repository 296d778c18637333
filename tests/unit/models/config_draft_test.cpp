// The settings draft texts and the hotkey text check.
#include "models/config_draft.hpp"

#include <gtest/gtest.h>

namespace tarvox {
namespace {

TEST(ConfigDraft, FromConfig) {
  // A default Config gives an all-empty draft, and the default file's hot keys show in their
  // stored case joined with "+".
  EXPECT_EQ(ConfigDraft::from_config(Config{}), ConfigDraft{});

  EXPECT_EQ(ConfigDraft::from_config(parse_config(DEFAULT_CONFIG).value()),
            (ConfigDraft{"", "", "", "ALT+SHIFT+1", "ALT+SHIFT+2", "ALT+SHIFT+C"}));

  Config config;
  // Tabs are joined with ", " and each name is kept as it is, so " Zoë " keeps its spaces: "Alice,
  // Bob, the second,  Zoë ".
  config.tabs_order = {"Alice", "Bob, the second", " Zoë "};
  config.x = -5;
  config.y = 0;
  // Each action shows its first hot key; the fifth text stays empty because no hot key here has
  // its action.
  config.hot_keys = {{"C", {"ctrl"}, HotkeyAction::Exit},
                     {"1", {"alt", "shift"}, HotkeyAction::NextWindow},
                     {"9", {"CTRL"}, HotkeyAction::NextWindow}};  // a later one with the same action is not shown
  EXPECT_EQ(ConfigDraft::from_config(config),
            (ConfigDraft{"Alice, Bob, the second,  Zoë ", "-5", "0", "alt+shift+1", "", "ctrl+C"}));

  config.tabs_order = {"Solo"};
  // x and y print as plain decimal across the whole int range, including its lowest value.
  config.x = 2147483647;
  config.y = -2147483647 - 1;
  const ConfigDraft draft = ConfigDraft::from_config(config);
  EXPECT_EQ(draft.tabs_order, "Solo");
  EXPECT_EQ(draft.x, "2147483647");
  EXPECT_EQ(draft.y, "-2147483648");
}

TEST(ConfigDraft, FormatHotkeyWritesWhatIsStored) {
  struct Case {
    HotKey hotkey;
    std::string text;
  };
  // format_hotkey joins the modifiers and the key with "+" in their stored case and checks
  // nothing, so an empty key leaves a trailing "+".
  const Case cases[] = {
      {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow}, "ALT+SHIFT+1"},
      {{"f5", {"Ctrl"}, HotkeyAction::NextWindow}, "Ctrl+f5"},
      {{"A", {}, HotkeyAction::NextWindow}, "A"},
      {{"", {"ALT"}, HotkeyAction::NextWindow}, "ALT+"},
      {{"", {}, HotkeyAction::NextWindow}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format_hotkey(c.hotkey), c.text);
}

TEST(ConfigDraft, IsValidHotkey) {
  // Blank text is accepted, surrounding whitespace (Unicode spaces too) is trimmed, case does not
  // matter, a modifier may repeat, and CONTROL is taken like CTRL.
  const char* valid[] = {
      "",
      "   ",
      "\t\u3000",
      "ALT+SHIFT+1",
      "ALT+SHIFT+2",
      "ALT+SHIFT+C",
      "alt+shift+c",
      "Ctrl+f12",
      "Z",
      "F1",
      "0",
      "SHIFT+SHIFT+A",
      "  CTRL+F10\n",
      "\u00a0ALT+9\u2003",
      "CONTROL+X",
      "control+alt+shift+f9",
      "\u017fhift+1",  // long s upper-cases to S
  };
  for (const char* text : valid) EXPECT_TRUE(is_valid_hotkey(text)) << text;

  // Rejected: spaces around "+", empty parts, function keys outside F1 to F12 or with a leading
  // zero, unknown modifiers or named keys, a modifier last, keys of more than one character, and
  // letters outside A to Z.
  const char* invalid[] = {
      "ALT + 1", "ALT+ 1", "ALT +1", "ALT+",  "+1",        "ALT++1",  "F0", "F13",   "F01", "F100",
      "SUPER+1", "ALT",    "1+ALT",  "ENTER", "ALT+SPACE", "ALT+Tab", "AB", "ALT+ß", "+",   "Ä",
  };
  for (const char* text : invalid) EXPECT_FALSE(is_valid_hotkey(text)) << text;
}

}  // namespace
}  // namespace tarvox
