// Fuzzes parse_character_name: a name, when found, is a non-empty piece of
// the title with no white space at either end.
#include <cstdint>
#include <string>

#include "check.hpp"
#include "observers/utils.hpp"
#include "platform/text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto title = tarvox::fuzz::as_text(data, size);
  const auto name = tarvox::parse_character_name(title);
  if (!name) return 0;
  FUZZ_CHECK(!name->empty());
  FUZZ_CHECK(title.find(*name) != std::string_view::npos);
  FUZZ_CHECK(tarvox::text::trim(*name) == *name);
  // A name is never taken from a title without the separator.
  FUZZ_CHECK(title.find(" - ") != std::string_view::npos);
  return 0;
}
