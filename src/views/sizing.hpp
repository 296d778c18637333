// sizing.hpp: the window is exactly as large as the bar (and the open
// settings panel); these compute that size and the layout fingerprint that
// tells when it has to be set again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "events/window.hpp"
#include "platform/ui/task.hpp"
#include "views/messages.hpp"

namespace tarvox {

struct TarvoxTabs;

inline constexpr float TAB_WIDTH = 35.0f;
inline constexpr float GEAR_WIDTH = 24.5f;  // the bar's width beyond the tabs
inline constexpr float BAR_HEIGHT = 37.0f;
inline constexpr float PANEL_MIN_WIDTH = 270.0f;
inline constexpr float PANEL_ROW_HEIGHT = 26.0f;  // per named tab
inline constexpr float PANEL_BASE_HEIGHT = 310.0f;
inline constexpr float PANEL_MIN_HEIGHT = 420.0f;

// 35 per tab plus 24.5, in single precision.
float bar_width_for(std::size_t tab_count);

// The size the window needs now: the bar alone, or with the panel below it.
ui::Size needed_window_size(const TarvoxTabs& state);

// Resizes the oldest window (the GUI's) to the size it needs now.
ui::Task<Message> window_size(const TarvoxTabs& state);
// Resizes the oldest window to w x h; nothing when there is no window.
ui::Task<Message> resize_main_window(float width, float height);

// Replaces the tabs with `windows` in the configured order; resizes only when
// the layout fingerprint changed.
ui::Task<Message> apply_windows(TarvoxTabs& state, std::vector<TabInstance> windows);

// A 64-bit summary of the tab count, ids in order, active flags, character
// names and the colour map (titles are not part of it).
std::uint64_t layout_fingerprint(const std::vector<TabInstance>& tabs,
                                 const std::unordered_map<std::string, std::uint8_t>& character_colors);
std::uint64_t layout_fingerprint(const TarvoxTabs& state);

// Keeps the tabs whose ids are in `ids`, in their order.
void retain_tabs(std::vector<TabInstance>& tabs, const std::unordered_set<std::uint32_t>& ids);

}  // namespace tarvox
