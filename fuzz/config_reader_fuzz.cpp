// Fuzzes the configuration reader: any text either fails with a position, or
// gives a Config that, written and read back, is the same Config.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "models/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tarvox::fuzz::as_text(data, size);
  auto parsed = tarvox::parse_config(text);
  if (!parsed) {
    FUZZ_CHECK(parsed.error().text.find(" at line ") != std::string::npos);
    return 0;
  }
  const std::string written = tarvox::write_config(*parsed);
  FUZZ_CHECK(tarvox::fuzz::is_strict_utf8(written));
  auto reread = tarvox::parse_config(written);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(*reread == *parsed);
  // Colours are written in the map's own order, which may differ between
  // equal maps; with at most one the text must come out byte for byte.
  if (parsed->character_colors.size() <= 1) FUZZ_CHECK(tarvox::write_config(*reread) == written);
  return 0;
}
