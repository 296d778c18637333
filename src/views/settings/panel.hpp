// panel.hpp: the settings panel below the bar: the draft's six inputs, the
// drag handle, a colour row per character, the error line, save and cancel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dispatch.hpp"
#include "views/components/color_palette.hpp"
#include "views/components/tab_button.hpp"
#include "views/messages.hpp"

namespace tarvox {

struct TarvoxTabs;

inline constexpr float PANEL_PADDING = 8.0f;
inline constexpr float PANEL_SPACING = 6.0f;
inline constexpr float SWATCH_SIZE = 14.0f;
inline constexpr std::size_t SWATCH_COUNT = 11;  // the clear button, then colours 1 to 10

// The look of a text input, the same in every state.
struct InputStyle {
  Rgba background;
  Rgba border;
  float border_width = 1;
  float radius = 3;
  Rgba placeholder;
  Rgba value;
  Rgba selection;
};

// The hotkey inputs' style: a grey border of 1 for a valid text, red of 2 otherwise.
InputStyle hotkey_input_style(bool valid);

// One character's colour row.
struct CharacterRow {
  std::string name;
  std::uint8_t color = 0;  // its number in the GUI's map, 0 when it has none
  Rect indicator;
  Rect label;
  std::array<Rect, SWATCH_COUNT> buttons;  // the clear button, then swatches 1 to 10
};

// Where the panel's parts go, relative to its top-left corner. Text widths
// come from the fonts, so an ImGui context must be current.
struct PanelLayout {
  Rect panel;
  Rect tabs_order_label;
  Rect tabs_order;
  Rect position_label;
  Rect x;
  Rect y;
  Rect drag_handle;
  Rect hotkeys_label;
  std::array<Rect, 3> hotkey_labels;  // next, back, exit
  std::array<Rect, 3> hotkeys;
  Rect colors_title;
  std::optional<Rect> no_characters;  // "(sin personajes activos)"
  std::vector<CharacterRow> characters;
  Rect error_line;
  Rect save;
  Rect cancel;
};

// The distinct character names of `tabs`, in tab order.
std::vector<std::string> panel_characters(const std::vector<TabInstance>& tabs);

// As wide as the bar above it: max(35 n + 24.5, 270).
float panel_width(std::size_t tab_count);

PanelLayout panel_layout(const TarvoxTabs& state);

// Draws the panel at the cursor (called by the view while the panel is open);
// widget messages go to `dispatch`. Leaves the cursor below the panel.
void settings_panel(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch);

}  // namespace tarvox
