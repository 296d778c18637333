// utils.hpp: the character name in a window title, and the configured tab order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/window.hpp"

namespace tarvox {

// The character a game window's title names, if any.
std::optional<std::string> parse_character_name(std::string_view title);

// Configured names first, in their order (first untaken window whose title
// contains the name); then every other window by id, stable. Pass the list
// by std::move where it is not needed after: its tabs are moved, not copied.
std::vector<TabInstance> apply_tab_order(std::vector<TabInstance> windows, const std::vector<std::string>& names);

}  // namespace tarvox
