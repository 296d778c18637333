/*
 * Table tests for finding a character name in a window title, and for ordering windows by a list
 * of names. Each row pairs an input with the exact result expected, and the second test isolates
 * how windows with equal ids are ordered.
 */
#include "observers/utils.hpp"

#include <gtest/gtest.h>

namespace tarvox {
namespace {

// The rows show that matching is case-sensitive ("TARVOX", "release" give none). Whitespace,
// including no-break and em spaces, is trimmed from the candidate, and a candidate left empty
// after trimming yields none.
TEST(ParseCharacterName, Table) {
  struct Case {
    std::string title;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"Tarvox - Alice (Server)", "Alice"},
      {"Alice - Tarvox 3.0 - Release", "Alice"},
      {"Alice - Some program", std::nullopt},
      {"Tarvox - 3.0", std::nullopt},
      {"TARVOX - Release", std::nullopt},
      {"1234 - Release", std::nullopt},
      {"Alice", std::nullopt},
      {" - Release", std::nullopt},
      {"Tarvox - 2.0 (beta)", "2.0"},
      {"Alice - release", std::nullopt},
      {"  Alice \t - Release", "Alice"},
      {"Tarvox -  \u00a0 (Server)", std::nullopt},  // empty candidate: falls to the second rule
      {"Tarvox - \u2003Bob\u2003 (S)", "Bob"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_character_name(c.title), c.name) << c.title;
}

std::vector<std::uint32_t> ids(const std::vector<TabInstance>& list) {
  std::vector<std::uint32_t> out;
  for (const auto& t : list) out.push_back(t.id);
  return out;
}

// The rows read as follows. Windows whose title contains a name come first, in name order. Names
// that match nothing, like "Zed" or "alice", are skipped, and the rest follow sorted by id. A name
// matching several titles, such as "Tarvox" or the empty string, keeps their input order 30, 10,
// 20.
TEST(ApplyTabOrder, Table) {
  const std::vector<TabInstance> windows = {
      {30, "Bob - Tarvox", false, std::nullopt},
      {10, "Alice - Tarvox", false, std::nullopt},
      {20, "Carol - Tarvox", false, std::nullopt},
  };
  struct Case {
    std::vector<std::string> names;
    std::vector<std::uint32_t> order;
  };
  const Case cases[] = {
      {{}, {10, 20, 30}},
      {{"Alice", "Zed", "Bob"}, {10, 30, 20}},
      {{"Tarvox", "Tarvox"}, {30, 10, 20}},
      {{"alice"}, {10, 20, 30}},
      {{""}, {30, 10, 20}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(apply_tab_order(windows, c.names)), c.order);
  EXPECT_TRUE(apply_tab_order({}, {"Alice"}).empty());
}

// With no names, the two windows with id 20 come after id 5 but stay in their input order, so the
// id sort is stable.
TEST(ApplyTabOrder, EqualIdsKeepInputOrder) {
  const std::vector<TabInstance> windows = {
      {20, "second", false, std::nullopt}, {5, "x", false, std::nullopt}, {20, "third", false, std::nullopt}};
  auto out = apply_tab_order(windows, {});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].title, "second");
  EXPECT_EQ(out[2].title, "third");
}

}  // namespace
}  // namespace tarvox
