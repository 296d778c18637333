#include <gtest/gtest.h>

#include "views/settings/handlers.hpp"

namespace tarvox {
namespace {

TEST(ParseHotkeyText, AcceptedTexts) {
  struct Case {
    std::string text;
    std::string key;
    std::vector<std::string> modifiers;
  };
  const Case cases[] = {
      {"alt+shift+1", "1", {"ALT", "SHIFT"}},
      {"ctrl+f12", "F12", {"CTRL"}},
      {"control+a", "A", {"CONTROL"}},
      {"win+a", "A", {}},                          // a word that is no modifier is dropped
      {"ALT+-", "-", {"ALT"}},                     // one byte: taken whatever it is
      {"  Shift+Alt+q\t", "Q", {"SHIFT", "ALT"}},  // typed order kept, ends trimmed
      {"alt+alt+q", "Q", {"ALT", "ALT"}},          // repeats kept
      {"+alt++q", "Q", {"ALT"}},                   // empty parts dropped
      {"ALT+ ALT+q", "Q", {"ALT"}},                // " ALT" is no modifier
      {"q", "Q", {}},
      {"alt+esc", "ESC", {"ALT"}},         // letters only: accepted here, the hotkey thread skips it
      {"alt+straße", "STRASSE", {"ALT"}},  // full case mapping lengthens the key
      {"alt+é", "É", {"ALT"}},             // two bytes, alphabetic
  };
  for (const auto& c : cases) {
    auto parsed = parse_hotkey_text(c.text, HotkeyAction::BackWindow);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, (HotKey{c.key, c.modifiers, HotkeyAction::BackWindow})) << c.text;
  }
}

TEST(ParseHotkeyText, RejectedTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "Hotkey vacía"},          {" \t\u00a0", "Hotkey vacía"}, {"ALT+", "Tecla inválida"},
      {"ALT + A", "Tecla inválida"},  // the key is " A"
      {"alt+f-1", "Tecla inválida"}, {"alt+€€", "Tecla inválida"},  {"+", "Tecla inválida"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_hotkey_text(text, HotkeyAction::Exit);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

TEST(ParseHotkeyText, CarriesTheAction) {
  for (auto action : {HotkeyAction::NextWindow, HotkeyAction::BackWindow, HotkeyAction::Exit})
    EXPECT_EQ(parse_hotkey_text("alt+1", action)->action, action);
}

}  // namespace
}  // namespace tarvox
