// sizing.cpp: window sizes, the layout fingerprint and the whole-list refresh.
#include "views/sizing.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "models/config.hpp"
#include "observers/utils.hpp"
#include "views/app.hpp"
#include "views/siphash.hpp"

namespace tarvox {

// With 4 tabs this gives 35 × 4 + 24.5 = 164.5.
float bar_width_for(std::size_t tab_count) { return TAB_WIDTH * static_cast<float>(tab_count) + GEAR_WIDTH; }

ui::Size needed_window_size(const TarvoxTabs& state) {
  if (!state.settings.open) return {state.bar_width, state.bar_height};
  // Only tabs whose title yielded a character name get a colour row, so only they add height.
  const auto named = std::ranges::count_if(state.tabs, [](const TabInstance& t) { return t.char_name.has_value(); });
  // Each named tab adds 26 to a base of 310, with 420 as the minimum. Five named tabs give 440, so
  // the window is 440 + bar_height high and at least 270 wide.
  const float panel = std::max(PANEL_ROW_HEIGHT * static_cast<float>(named) + PANEL_BASE_HEIGHT, PANEL_MIN_HEIGHT);
  return {std::max(state.bar_width, PANEL_MIN_WIDTH), panel + state.bar_height};
}

ui::Task<Message> window_size(const TarvoxTabs& state) {
  const ui::Size size = needed_window_size(state);
  return resize_main_window(size.width, size.height);
}

ui::Task<Message> resize_main_window(float width, float height) {
  // The window id is looked up when the task runs; with no window the task does nothing.
  return ui::Task<Message>::query([width, height](std::optional<ui::WindowId> id) {
    return id ? ui::resize_window<Message>(*id, {width, height}) : ui::Task<Message>::none();
  });
}

ui::Task<Message> apply_windows(TarvoxTabs& state, std::vector<TabInstance> windows) {
  // The order is applied before hashing, so a change of order alone also counts as a new layout.
  state.tabs = apply_tab_order(std::move(windows), get_tabs_order());
  const std::uint64_t fingerprint = layout_fingerprint(state);
  // An unchanged layout skips the resize and keeps the current bar width.
  if (fingerprint == state.fingerprint) return ui::Task<Message>::none();
  state.fingerprint = fingerprint;
  state.bar_width = bar_width_for(state.tabs.size());
  return window_size(state);
}

std::uint64_t layout_fingerprint(const std::vector<TabInstance>& tabs,
                                 const std::unordered_map<std::string, std::uint8_t>& character_colors) {
  // Lengths go before texts so that no two different layouts feed the same bytes.
  SipHasher13 h;
  h.write_u64(tabs.size());
  for (const TabInstance& tab : tabs) {
    h.write_u32(tab.id);
    h.write_u8(tab.active ? 1 : 0);
    if (tab.char_name) {
      h.write_u8(1);
      h.write_u64(tab.char_name->size());
      h.write(*tab.char_name);
    } else {
      h.write_u8(0);
    }
  }
  // The map's iteration order is unspecified, so the entries are copied and sorted. Equal maps
  // then feed the same bytes. The views point into the map's keys and are used only during this
  // call.
  std::vector<std::pair<std::string_view, std::uint8_t>> colors(character_colors.begin(), character_colors.end());
  std::ranges::sort(colors);  // string_view compares byte by byte
  h.write_u64(colors.size());
  for (const auto& [name, number] : colors) {
    h.write_u64(name.size());
    h.write(name);
    h.write_u8(number);
  }
  return h.finish();
}

std::uint64_t layout_fingerprint(const TarvoxTabs& state) {
  return layout_fingerprint(state.tabs, state.character_colors);
}

void retain_tabs(std::vector<TabInstance>& tabs, const std::unordered_set<std::uint32_t>& ids) {
  // erase_if keeps the surviving tabs in their relative order.
  std::erase_if(tabs, [&](const TabInstance& tab) { return !ids.contains(tab.id); });
}

}  // namespace tarvox
