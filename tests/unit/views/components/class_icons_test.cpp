/*
 * Checks how a window title is mapped to a character class and how that class picks its icon.
 * detect_class matches the title without regard to letter case, using full Unicode lower-casing,
 * and returns the first alias row, in table order, whose English or Spanish name appears anywhere
 * in the title; otherwise it returns DEFAULT. class_icon then looks that class up, by its
 * upper-cased name, in an image map. When the name is missing it falls back to the DEFAULT
 * picture, then to any picture, logging as it goes, and it ends the process when the map is empty.
 */
#include "views/components/class_icons.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/text.hpp"
#include "support/log_capture.hpp"

namespace tarvox {
namespace {

TEST(DetectClass, Table) {
  struct Case {
    std::string title;
    std::string first;
  };
  const Case cases[] = {
      {"Tarvox - Bob (Server)", "DEFAULT"},
      {"", "DEFAULT"},
      {"Tarvox - Ana la Alquimista", "Alchemist"},  // Spanish name only
      {"Tarvox - Mage Mira", "Mage"},
      {"TARVOX - NECROMANCER", "Necromancer"},  // letter case does not matter
      {"tarvox - rogue", "Rogue"},
      {"Tarvox - CLÉRIGO", "Cleric"},  // full Unicode lower-casing of É
      {"Tarvox - PÍCARO", "Rogue"},
      {"Tarvox - Chamán", "Shaman"},
      {"Tarvox - Guardián", "Guardian"},
      {"Tarvox - Explorador", "Ranger"},
      // First row in table order wins, wherever the name stands in the title.
      {"Tarvox - Warrior Bardolph", "Bard"},
      {"Tarvox - Ninjamago (Paladin)", "Mage"},
      {"Tarvox - Guerrero Archerd", "Archer"},
  };
  // Rows are tried in ascending English order and matched as substrings: "Bard" precedes "Warrior"
  // and sits inside "Bardolph", "mago" inside "Ninjamago" beats Paladin, and "Archer" precedes
  // "Warrior".
  for (const auto& c : cases) EXPECT_EQ(detect_class(c.title).first, c.first) << c.title;

  EXPECT_EQ(detect_class("Tarvox - Chamán"), (ClassAlias{"Shaman", "Chamán"}));
  EXPECT_EQ(detect_class("nothing here"), (ClassAlias{"DEFAULT", "DEFAULT"}));
}

TEST(ClassTables, AliasesAndPictures) {
  const auto& aliases = *CLASS_ALIASES;
  ASSERT_EQ(aliases.size(), 19u);
  for (std::size_t i = 0; i < aliases.size(); ++i) {
    EXPECT_FALSE(aliases[i].first.empty());
    EXPECT_FALSE(aliases[i].second.empty());
    if (i > 0) {
      // Strictly ascending by English name, which is the order detect_class tries the rows in.
      EXPECT_LT(aliases[i - 1].first, aliases[i].first);
    }
  }

  const auto& images = *IMAGES;
  EXPECT_EQ(images.size(), 21u);
  // Each class has its picture under its upper-cased name, e.g. "Mage" under "MAGE".
  for (const auto& row : aliases) EXPECT_TRUE(images.contains(text::to_upper(row.first))) << row.first;
  ASSERT_TRUE(images.contains("DEFAULT"));
  ASSERT_TRUE(images.contains("default"));
  // Both keys point at the same bytes, yet the check at the end shows they have different handle
  // ids: 21 keys, 20 distinct byte strings, 21 ids.
  EXPECT_EQ(images.at("DEFAULT").bytes().data(), images.at("default").bytes().data());

  // 20 distinct 32 x 32 8-bit RGBA PNGs; the default one is the largest.
  std::set<std::string> distinct;
  std::set<std::uint64_t> ids;
  const std::size_t default_size = images.at("DEFAULT").bytes().size();
  for (const auto& [key, handle] : images) {
    const auto b = handle.bytes();
    ids.insert(handle.id());
    distinct.emplace(reinterpret_cast<const char*>(b.data()), b.size());
    // At least 34 bytes, so every header field read below lies inside the buffer.
    ASSERT_GT(b.size(), 33u) << key;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 1, 3), "PNG") << key;
    // Reads a big-endian 32-bit value; IHDR's width sits at 16 and its height at 20, after the
    // 8-byte signature and the chunk's length and type fields.
    const auto be32 = [&](std::size_t at) {
      return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
    };
    EXPECT_EQ(be32(16), 32u) << key;  // IHDR width
    EXPECT_EQ(be32(20), 32u) << key;  // IHDR height
    EXPECT_EQ(b[24], 8) << key;       // bit depth
    EXPECT_EQ(b[25], 6) << key;       // colour type RGBA
    EXPECT_GE(b.size(), 729u) << key;
    EXPECT_LE(b.size(), 1799u) << key;
    if (key != "DEFAULT" && key != "default") {
      // Every class picture is smaller than the default one.
      EXPECT_LT(b.size(), default_size) << key;
    }
  }
  EXPECT_EQ(distinct.size(), 20u);
  EXPECT_EQ(ids.size(), 21u);  // every handle has its own identity
}

TEST(ClassIcon, KnownClassesAndDefaultLogNothing) {
  logging::LogCapture capture;
  const ImageHandle mage = class_icon(detect_class("Tarvox - Mage"));
  EXPECT_EQ(mage.id(), IMAGES->at("MAGE").id());
  // The same picture keeps its identity across redraws, so it is decoded once.
  EXPECT_EQ(class_icon(detect_class("Tarvox - mago")).id(), mage.id());
  // A title with no class gives DEFAULT's handle; none of these lookups logs anything.
  EXPECT_EQ(class_icon(detect_class("Tarvox - Bob")).id(), IMAGES->at("DEFAULT").id());
  EXPECT_TRUE(capture.events().empty());
}

TEST(ClassIcon, Fallbacks) {
  const ImageMap& real = *IMAGES;
  const ClassAlias unknown{"Bladesinger", "Cantor"};
  constexpr std::string_view target = "tarvox_tabs::views::components::tab_button";

  {
    logging::LogCapture capture;
    // The unknown class falls back to DEFAULT with exactly one Warn event, which names the class
    // as written.
    EXPECT_EQ(class_icon(unknown, real).id(), real.at("DEFAULT").id());
    const auto warns = capture.find("Character class image not found, using fallback");
    ASSERT_EQ(warns.size(), 1u);
    EXPECT_EQ(warns[0].level, logging::Level::Warn);
    EXPECT_EQ(warns[0].target, target);
    EXPECT_EQ(warns[0].field("class"), "Bladesinger");  // as written, not upper-cased
    EXPECT_EQ(capture.events().size(), 1u);
  }
  {
    // No "DEFAULT" (the small-letter key does not count): any picture.
    const ImageMap partial{{"default", real.at("default")}};
    logging::LogCapture capture;
    EXPECT_EQ(class_icon(unknown, partial).id(), real.at("default").id());
    const auto errors = capture.find("DEFAULT image missing, falling back to first available");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, logging::Level::Error);
    EXPECT_EQ(errors[0].target, target);
    EXPECT_EQ(errors[0].field("class"), "Bladesinger");
    // Two events in all: the error and one more besides it.
    EXPECT_EQ(capture.events().size(), 2u);
  }
}

TEST(ClassIconDeathTest, EmptyTableEndsTheProcess) {
  // The threadsafe style re-runs the test binary for the child rather than forking it as it
  // stands, so the death test works even when other threads are running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, so its parentheses are escaped.
  EXPECT_DEATH(class_icon(ClassAlias{"Mage", "Mago"}, ImageMap{}),
               "IMAGES is empty - embedded resources are missing \\(build error\\)");
}

}  // namespace
}  // namespace tarvox
