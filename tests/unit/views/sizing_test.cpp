/*
 * Tests the sizing of the main window and the decision of when to resize it. window_size and
 * resize_main_window produce tasks that look up the window once and send it at most one Resize
 * command. apply_windows stores the new tab list and a layout fingerprint, and resizes only when
 * that fingerprint changes. layout_fingerprint covers tab ids, their order, active flags, names
 * and character colours, but not titles or the colour map's insertion order. The SipHash hashers
 * behind it are checked against reference values, and retain_tabs is checked for filtering by id.
 */
#include "views/sizing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "models/config.hpp"
#include "support/config_scope.hpp"
#include "support/task_runner.hpp"
#include "views/app.hpp"
#include "views/siphash.hpp"

namespace tarvox {
namespace {

// The title is built from the name in the window-title form, and the name itself becomes
// char_name; the braced list is evaluated left to right, so *name is read before the name is
// moved.
TabInstance tab(std::uint32_t id, std::optional<std::string> name = std::nullopt, bool active = false) {
  return {id, name ? "Tarvox - " + *name + " (Server)" : "Tarvox", active, std::move(name)};
}

// Ids run from 1 to count, and only the first `named` tabs get names, "N0", "N1" and so on; the
// rest are unnamed.
std::vector<TabInstance> tabs(std::size_t count, std::size_t named) {
  std::vector<TabInstance> out;
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(
        tab(static_cast<std::uint32_t>(i + 1), i < named ? std::optional("N" + std::to_string(i)) : std::nullopt));
  return out;
}

// Returns nullopt unless the task sent exactly one command; std::get makes the test fail if that
// command is not a Resize.
std::optional<ui::Size> resize_of(ui::Task<Message> task, std::optional<ui::WindowId> window = ui::WindowId{1}) {
  const auto fx = testing::run_task(std::move(task), window);
  EXPECT_EQ(fx.queries, 1);
  if (fx.commands.size() != 1) return std::nullopt;
  const auto& r = std::get<ui::command::Resize>(fx.commands[0]);
  EXPECT_EQ(r.id, window.value_or(ui::WindowId{}));
  return r.size;
}

TEST(WindowSize, BarAndPanelSizes) {
  struct Case {
    std::size_t count, named;
    bool open;
    ui::Size size;
  };
  // Closed, the width is 24.5 plus 35 per tab, so 3 tabs give 24.5 + 3 * 35 = 129.5. Open, it is
  // at least 270, and 9 tabs give 339.5; the height depends on the named tabs.
  const Case cases[] = {
      {0, 0, false, {24.5f, 37}}, {3, 3, false, {129.5f, 37}}, {7, 0, false, {269.5f, 37}}, {8, 8, false, {304.5f, 37}},
      {0, 0, true, {270, 457}},   {3, 3, true, {270, 457}},    {7, 4, true, {270, 457}},    {8, 5, true, {304.5f, 477}},
      {6, 6, true, {270, 503}},   {9, 0, true, {339.5f, 457}},  // unnamed tabs widen the bar but add no panel rows
  };
  for (const auto& c : cases) {
    TarvoxTabs state;
    state.tabs = tabs(c.count, c.named);
    // The state is filled in by hand rather than through apply_windows, so bar_width comes
    // straight from bar_width_for.
    state.bar_width = bar_width_for(c.count);
    state.settings.open = c.open;
    EXPECT_EQ(resize_of(window_size(state)), c.size) << c.count << " tabs, " << c.named << " named, open " << c.open;
  }
}

TEST(WindowSize, NoWindowMeansNoResize) {
  // Without a window, the lookup still happens once, but no command follows.
  const auto fx = testing::run_task(resize_main_window(10, 20), std::nullopt);
  EXPECT_EQ(fx.queries, 1);
  EXPECT_TRUE(fx.commands.empty());
}

class ApplyWindows : public ::testing::Test {
 protected:
  // Puts "B" first in the configured tab order for every test of this fixture.
  void SetUp() override {
    Config config = get_config();
    config.tabs_order = {"B"};
    set_config(config);
  }
  // Members are constructed before SetUp runs, so this scope already exists when SetUp calls
  // set_config.
  testing::ConfigScope home;
};

TEST_F(ApplyWindows, ResizesOnlyWhenTheLayoutChanged) {
  TarvoxTabs state;  // fingerprint 0 at boot: the first list always resizes
  EXPECT_EQ(resize_of(apply_windows(state, {})), (ui::Size{24.5f, 37}));

  // Three tabs make a bar of 24.5 + 3 * 35 = 129.5.
  EXPECT_EQ(resize_of(apply_windows(state, {tab(1, "A"), tab(2, "B"), tab(3)})), (ui::Size{129.5f, 37}));
  EXPECT_EQ(state.tabs[0].char_name, "B");  // configured order applied
  EXPECT_EQ(state.fingerprint, layout_fingerprint(state));

  // The same layout (titles aside): no task, and bar_width is left alone.
  state.bar_width = 1.0f;
  TabInstance retitled = tab(3);
  retitled.title = "something else";
  // The input order differs, but after the configured order is applied the layout gives the same
  // fingerprint, so the task holds nothing.
  EXPECT_TRUE(testing::run_task(apply_windows(state, {tab(3), tab(2, "B"), tab(1, "A")})).empty());
  EXPECT_TRUE(testing::run_task(apply_windows(state, {tab(2, "B"), tab(1, "A"), retitled})).empty());
  EXPECT_EQ(state.bar_width, 1.0f);

  // The same tabs in another order: a new fingerprint and a resize, though the size stays.
  Config config = get_config();
  config.tabs_order = {"A"};
  set_config(config);
  const auto before = state.fingerprint;
  // The width is unchanged at 129.5, yet a resize is still sent because the fingerprint differs.
  EXPECT_EQ(resize_of(apply_windows(state, {tab(1, "A"), tab(2, "B"), tab(3)})), (ui::Size{129.5f, 37}));
  EXPECT_EQ(state.tabs[0].char_name, "A");
  EXPECT_NE(state.fingerprint, before);
}

TEST(LayoutFingerprint, ChangesWithWhatTheLayoutDependsOn) {
  using Colors = std::unordered_map<std::string, std::uint8_t>;
  const std::vector<TabInstance> base = {tab(1, "A"), tab(2)};
  const Colors colors = {{"A", 1}, {"B", 2}};
  const auto reference = layout_fingerprint(base, colors);

  struct Variant {
    const char* what;
    std::vector<TabInstance> tabs;
    Colors colors;
  };
  TabInstance empty_name = tab(2);
  empty_name.char_name = "";
  // Each variant changes one thing that the fingerprint must reflect.
  const Variant variants[] = {
      {"one tab fewer", {tab(1, "A")}, colors},
      {"ids in another order", {tab(2), tab(1, "A")}, colors},
      {"another id", {tab(1, "A"), tab(3)}, colors},
      {"an active flag", {tab(1, "A", true), tab(2)}, colors},
      {"another name", {tab(1, "Ab"), tab(2)}, colors},
      {"an empty name is not an absent one", {tab(1, "A"), empty_name}, colors},
      {"a colour number", base, {{"A", 1}, {"B", 3}}},
      {"a colour removed", base, {{"A", 1}}},
      {"a colour added", base, {{"A", 1}, {"B", 2}, {"C", 2}}},
      {"a colour renamed", base, {{"A", 1}, {"b", 2}}},
      {"no colours", base, {}},
  };
  // The set is seeded with the reference, so each variant must differ both from it and from every
  // other variant; insert reports false on a repeat.
  std::set<std::uint64_t> seen{reference};
  for (const auto& v : variants) EXPECT_TRUE(seen.insert(layout_fingerprint(v.tabs, v.colors)).second) << v.what;

  // Titles are not part of it, and neither is the map's insertion order.
  std::vector<TabInstance> retitled = base;
  retitled[1].title = "another title";
  EXPECT_EQ(layout_fingerprint(retitled, colors), reference);
  // Same contents as colors, inserted in the opposite order, so the fingerprint cannot depend on
  // map iteration order.
  Colors reversed;
  reversed.emplace("B", 2);
  reversed.emplace("A", 1);
  EXPECT_EQ(layout_fingerprint(base, reversed), reference);

  // Names and the next tab's bytes cannot run together.
  EXPECT_NE(layout_fingerprint({tab(1, "AB")}, {}), layout_fingerprint({tab(1, "A")}, {{"B", 0}}));
}

TEST(SipHash, ReferenceVectors) {
  // The reference vectors of SipHash-2-4 for the key 00 01 … 0f; SipHash-1-3
  // is the same code with fewer rounds.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  SipHasher24 empty(k0, k1);
  EXPECT_EQ(empty.finish(), 0x726fdb47dd0e0e31ULL);
  SipHasher24 fifteen(k0, k1);
  // The input is fifteen bytes, 0 through 14, one at a time.
  for (std::uint8_t i = 0; i < 15; ++i) fifteen.write_u8(i);
  EXPECT_EQ(fifteen.finish(), 0xa129ca6149be45e5ULL);

  // Feeding in pieces gives the same value as feeding at once.
  SipHasher13 whole, pieces;
  // The 17 bytes are fed as 3, 9 and 5, so the pieces cross both 8-byte block boundaries, at 8 and
  // at 16.
  whole.write("abcdefghijklmnopq");
  pieces.write("abc");
  pieces.write("defghijkl");
  pieces.write("mnopq");
  EXPECT_EQ(whole.finish(), pieces.finish());
}

TEST(RetainTabs, KeepsTheListedIdsInOrder) {
  std::vector<TabInstance> list = {tab(4), tab(1), tab(3), tab(2)};
  // Id 9 is not in the list and is ignored. The survivors keep the list's order, 4 then 2, not the
  // order of the id set.
  retain_tabs(list, {2, 4, 9});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 4u);
  EXPECT_EQ(list[1].id, 2u);
}

}  // namespace
}  // namespace tarvox
