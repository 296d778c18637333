// Fuzzes the hotkey texts of the settings panel. A text is_valid_hotkey
// accepts (and that is not blank) must be one the save can turn into a
// HotKey, and writing that HotKey gives a text that is valid again and reads
// back as the same HotKey.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "models/config_draft.hpp"
#include "platform/text/text.hpp"
#include "views/settings/handlers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvox;
  const auto text = fuzz::as_text(data, size);
  const bool valid = is_valid_hotkey(text);
  auto parsed = parse_hotkey_text(text, HotkeyAction::Exit);
  if (!valid) return 0;
  if (text::trim(text).empty()) {
    FUZZ_CHECK(!parsed.has_value());
    return 0;
  }
  FUZZ_CHECK(parsed.has_value());
  FUZZ_CHECK(parsed->action == HotkeyAction::Exit);
  const std::string written = format_hotkey(*parsed);
  FUZZ_CHECK(is_valid_hotkey(written));
  auto reparsed = parse_hotkey_text(written, HotkeyAction::Exit);
  FUZZ_CHECK(reparsed.has_value());
  FUZZ_CHECK(*reparsed == *parsed);
  return 0;
}
