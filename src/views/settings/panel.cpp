// panel.cpp: the settings panel drawn with ImGui: a fixed layout computed
// first, then real text inputs and drawn buttons placed on it.
#include "views/settings/panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include "models/config_draft.hpp"
#include "platform/ui/cursor.hpp"
#include "platform/ui/imgui_context.hpp"
#include "views/app.hpp"
#include "views/components/box.hpp"
#include "views/components/shown_text.hpp"
#include "views/sizing.hpp"

namespace tarvox {
namespace {

namespace sm = settings_msg;

// Text sizes (font sizes, which are also line heights).
constexpr float kLabelSize = 11;
// Inputs are this size plus twice kInputPadding tall, so the tab-order, X and Y inputs are 12 +
// 2·4 = 20 pixels high.
constexpr float kInputSize = 12;
// Hotkey inputs are smaller: 11 + 2·kHotkeyPadding (3) = 17 pixels high.
constexpr float kHotkeyInputSize = 11;
constexpr float kSmallSize = 10;
constexpr float kIndicatorSize = 12;
constexpr float kClearSize = 9;
constexpr float kButtonSize = 11;

// The same padding is pushed as ImGui's frame padding and passed to draw_caret, so the drawn caret
// lines up with the text ImGui places.
constexpr float kInputPadding = 4;
constexpr float kHotkeyPadding = 3;
// X and Y sit side by side with kRowSpacing between them: 60 + 4 + 60 = 124 pixels in all.
constexpr float kPositionWidth = 60;
constexpr float kHotkeyWidth = 100;
constexpr float kRowSpacing = 4;
// A row of swatches spans SWATCH_COUNT·SWATCH_SIZE plus (SWATCH_COUNT − 1)·2 pixels of gaps,
// right-aligned to the inner edge.
constexpr float kSwatchSpacing = 2;
// The drag handle box is the handle text's width plus 16, and kSmallSize + 8 = 18 pixels high.
const ImVec2 kHandlePadding{8, 4};
const ImVec2 kButtonPadding{8, 4};

// The panel is filled once without rounding and then drawn again with this style, so the border
// and rounded corners lie over a full ground.
constexpr BoxStyle kPanelStyle{rgb(30, 30, 30), rgb(60, 60, 60), 1, 4};
constexpr Rgba kPanelText = rgb(220, 220, 220);
constexpr BoxStyle kHandleStyle{rgb(70, 70, 70), rgb(90, 90, 90), 1, 3};
constexpr Rgba kHandleText = rgb(180, 180, 180);
constexpr BoxStyle kTooltipStyle{rgb(60, 60, 60), rgb(100, 100, 100), 1, 4};
constexpr Rgba kTooltipText = rgb(240, 240, 240);
constexpr Rgba kMuted = rgb(100, 100, 100);
constexpr Rgba kErrorText = rgb(255, 100, 100);
constexpr Rgba kButtonText = rgb(255, 255, 255);
constexpr Rgba kSaveBackground = rgb(46, 125, 50);
constexpr Rgba kSaveHovered = rgb(67, 160, 71);
constexpr Rgba kCancelBackground = rgb(97, 97, 97);
constexpr Rgba kCancelHovered = rgb(117, 117, 117);
constexpr Rgba kClearColor = rgb(70, 70, 70);
constexpr Rgba kClearLabel = rgb(200, 200, 200);  // the "×" shows, so the button reads as "no colour"
constexpr Rgba kSwatchSelected = rgb(255, 255, 255);
constexpr Rgba kSwatchUnselected = rgb(80, 80, 80);

// The tab-order and position inputs: the look of a valid hotkey input.
const InputStyle kDefaultInput = hotkey_input_style(true);

// The ids start with "##", so ImGui shows no label of its own; `label` is drawn separately with
// draw_text, left of the input.
struct Hotkey {
  const char* id;
  const char* label;
  const char* placeholder;
  const char* tooltip;
};
// The order here (next, back, exit) must match the `texts` and `submits` arrays and the
// index-to-message lambda in settings_panel, and the hotkey_labels and hotkeys arrays of the
// layout.
constexpr std::array<Hotkey, 3> kHotkeys{{
    {"##next", "Next:", "ALT+SHIFT+1", "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+1"},
    {"##back", "Back:", "ALT+SHIFT+2", "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+2"},
    {"##exit", "Exit:", "ALT+SHIFT+C", "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+C"},
}};

constexpr std::string_view kTabsOrderLabel = "Tabs order:";
constexpr std::string_view kPositionLabel = "Position:";
// The trailing underscore keeps this text apart from the colour kHandleText.
constexpr std::string_view kHandleText_ = "⋮⋮ Arrastrar";
constexpr std::string_view kHotkeysLabel = "Hotkeys MOD+KEY (Edit and press Enter to save):";
constexpr std::string_view kColorsTitle = "Colores de personajes:";
constexpr std::string_view kNoCharacters = "(sin personajes activos)";
constexpr std::string_view kSave = "Guardar";
constexpr std::string_view kCancel = "Cancelar";

// Components pass through unchanged, so Rgba channels are already in ImGui's 0–1 range; lighter()
// clamps at 1.0 for the same reason.
ImVec4 vec(const Rgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Measures one unwrapped line (FLT_MAX width, zero wrap width) with the font loaded at `size`, so
// measurement and drawing use the same glyphs.
ImVec2 text_size(float size, std::string_view text) {
  return ui::font(size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// The height is the font size rather than the measured height, since sizes double as line heights
// and the layout stacks rows by them.
Rect text_rect(float x, float y, float size, std::string_view text) {
  const ImVec2 s = text_size(size, text);
  return {x, y, s.x, size};
}

// A button is its label plus kButtonPadding on each side: 11 + 2·4 = 19 pixels high, text width +
// 16 wide.
Rect button_rect(float x, float y, std::string_view text) {
  const ImVec2 s = text_size(kButtonSize, text);
  return {x, y, s.x + 2 * kButtonPadding.x, kButtonSize + 2 * kButtonPadding.y};
}

// Out of line: inlining the message's move into the queue makes g++ 12 warn
// about variant members it cannot see initialised.
[[gnu::noinline]] void send(ui::Dispatch<Message>& dispatch, Message message) { dispatch(std::move(message)); }
// Wraps a settings message in msg::Settings, so panel code can send SettingsMessage values
// directly.
void send(ui::Dispatch<Message>& dispatch, SettingsMessage message) {
  send(dispatch, Message(msg::Settings{std::move(message)}));
}

// Coordinates are relative to the panel origin and go through at(); the glyphs are requested
// before AddText so it has them for this size.
void draw_text(ImDrawList* list, ImVec2 origin, float x, float y, float size, const Rgba& c, std::string_view text) {
  ui::need_glyphs(text, size);  // an error text can bring characters of its own
  list->AddText(ui::font(size), size, at(origin, x, y), color(c), text.data(), text.data() + text.size());
}

// Repeat is off, so holding Enter counts as one press only.
bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// ImGui draws the caret of a text input as a one-pixel line, which the
// software renderer leaves out when nothing is antialiased; a filled box of
// the same place and colour shows. For the input just drawn, while active.
void draw_caret(const std::string& text, float padding) {
  // The edit state belongs to the item submitted just before; with no state there is no caret to
  // draw.
  const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID());
  if (state == nullptr) return;
  // Clamping keeps the cursor within the wide-char buffer, so the byte count below never reads
  // past its end.
  const int cursor = std::clamp(state->Stb.cursor, 0, state->CurLenW);
  // The cursor counts wide characters, but the measured string is UTF-8; e.g. in "é1" a cursor of
  // 1 becomes 2 bytes.
  const auto bytes =
      static_cast<std::size_t>(ImTextCountUtf8BytesFromStr(state->TextW.Data, state->TextW.Data + cursor));
  const float size = ImGui::GetFontSize();
  const char* begin = text.data();
  const float offset =
      ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, begin + std::min(bytes, text.size())).x;
  const ImVec2 frame = ImGui::GetItemRectMin();
  // Subtracting ScrollX keeps the caret on the visible text once a long value scrolls; flooring
  // puts it on a whole pixel.
  const float x = std::floor(frame.x + padding + offset - state->ScrollX);
  const float y = std::floor(frame.y + padding);
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + size), ImGui::GetColorU32(ImGuiCol_Text));
}

// A text input showing `value`: every edit goes to `edit` with the new text,
// Enter sends `submit`. ImGui lets go of an input on Enter; taking it back
// keeps the focus there unless the submit's task moves it on. True while hovered.
template <class Edit>
bool text_input(const char* id, const char* placeholder, const std::string& value, const Rect& r, ImVec2 origin,
                float size, float padding, const InputStyle& style, ui::Dispatch<Message>& dispatch, Edit edit,
                SettingsMessage submit) {
  // Three style vars and eight colours are pushed here; the pop counts after the input must match
  // them exactly, or ImGui's style stacks go unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding, padding));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, style.radius);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, style.border_width);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, vec(style.background));
  // Hovered and active use the plain background, so only the border shows validity and the input
  // does not change shade under the mouse.
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, vec(style.background));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, vec(style.background));
  ImGui::PushStyleColor(ImGuiCol_Border, vec(style.border));
  ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(style.value));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, vec(style.placeholder));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, vec(style.selection));
  ImGui::PushFont(ui::font(size));

  // ImGui edits a copy; the shown value changes only when the edit message is handled and the
  // state comes back with the new text.
  std::string text = value;
  ui::need_glyphs(value, size);
  ImGui::SetCursorScreenPos(at(origin, r.x, r.y));
  ImGui::SetNextItemWidth(r.width);
  const bool changed = ImGui::InputTextWithHint(id, placeholder, &text);
  const bool hovered = ImGui::IsItemHovered();
  // Enter makes ImGui deactivate the input, so a deactivation in the same frame as an Enter press
  // is a submit; clicking away deactivates without sending anything.
  const bool submitted = ImGui::IsItemDeactivated() && enter_pressed();
  if (ImGui::IsItemActive()) draw_caret(text, padding);
  // -1 aims at the item just submitted, taking the focus back for the next frame.
  if (submitted) ImGui::SetKeyboardFocusHere(-1);

  ImGui::PopFont();
  ImGui::PopStyleColor(8);
  ImGui::PopStyleVar(3);

  // The comparison drops changes that leave the text as it was. The edit goes out before the
  // submit, so when both happen in one frame the edit is dispatched first.
  if (changed && text != value) send(dispatch, SettingsMessage(edit(std::move(text))));
  if (submitted) send(dispatch, std::move(submit));
  return hovered;
}

// A tooltip box below `anchor`, kept within the window, shown at once.
void draw_tooltip(const Rect& anchor, ImVec2 origin, std::string_view text) {
  // The window rect is given in panel coordinates (origin negated), so tooltip_rect can keep the
  // box on the display.
  const ImVec2 size = text_size(kSmallSize, text);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const Rect window{-origin.x, -origin.y, display.x, display.y};
  const Rect box = tooltip_rect(anchor, size, window);
  // The foreground list draws above everything in the window, including inputs drawn later in the
  // frame.
  ImDrawList* list = ImGui::GetForegroundDrawList();
  draw_box(list, origin, box, kTooltipStyle);
  draw_text(list, origin, box.x + TOOLTIP_PADDING, box.y + TOOLTIP_PADDING, kSmallSize, kTooltipText, text);
}

// A drawn button; true when pressed.
bool button(const char* id, const Rect& r, ImVec2 origin, Rgba background, Rgba hovered_background,
            std::string_view label) {
  ImGui::SetCursorScreenPos(at(origin, r.x, r.y));
  // The invisible button takes the clicks and hover; its look is drawn afterwards from the hover
  // state.
  const bool pressed = ImGui::InvisibleButton(id, ImVec2(r.width, r.height));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* list = ImGui::GetWindowDrawList();
  draw_box(list, origin, r, BoxStyle{hovered ? hovered_background : background, std::nullopt, 0, 3});
  draw_text(list, origin, r.x + kButtonPadding.x, r.y + kButtonPadding.y, kButtonSize, kButtonText, label);
  return pressed;
}

// Adds 0.15 to each colour channel, capped at 1, alpha kept; e.g. r 0.9 becomes 1.0.
Rgba lighter(Rgba c) {
  return {std::min(c.r + 0.15f, 1.0f), std::min(c.g + 0.15f, 1.0f), std::min(c.b + 0.15f, 1.0f), c.a};
}

void character_row(const CharacterRow& row, ImVec2 origin, ui::Dispatch<Message>& dispatch) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  // With no palette colour for row.color the indicator is a hollow muted circle; otherwise a
  // filled one in the row's own colour.
  const auto own = palette_color(row.color);
  draw_text(list, origin, row.indicator.x, row.indicator.y, kIndicatorSize, own ? *own : kMuted, own ? "●" : "○");

  // The name gets what the row leaves; a long one is cut at the swatches.
  const ImVec2 min = at(origin, row.label.x, row.label.y);
  // Passing true intersects with the current clip, so the name is cut at row.label's right edge
  // and never over the swatches.
  list->PushClipRect(min, at(origin, row.label.right(), row.label.bottom()), true);
  draw_text(list, origin, row.label.x, row.label.y, kSmallSize, kPanelText, shown_text(row.name, kSmallSize));
  list->PopClipRect();

  // Scoping IDs by name keeps the "##swatch" IDs distinct between rows; panel_characters gives
  // each name once.
  ImGui::PushID(row.name.c_str(), row.name.c_str() + row.name.size());
  for (std::size_t n = 0; n < SWATCH_COUNT; ++n) {
    const Rect& r = row.buttons[n];
    ImGui::PushID(static_cast<int>(n));
    ImGui::SetCursorScreenPos(at(origin, r.x, r.y));
    const bool pressed = ImGui::InvisibleButton("##swatch", ImVec2(r.width, r.height));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();

    // The swatch index is the colour value itself: 0 is the clear swatch, 1 and up are palette
    // entries.
    const bool selected = row.color == n;
    // Dereferencing relies on palette_color having a colour for every index from 1 to SWATCH_COUNT
    // − 1.
    const Rgba base = n == 0 ? kClearColor : *palette_color(static_cast<std::uint8_t>(n));
    draw_box(list, origin, r,
             BoxStyle{hovered ? lighter(base) : base, selected ? kSwatchSelected : kSwatchUnselected,
                      selected ? 1.5f : 0.5f, 3});
    if (n == 0) {
      const ImVec2 s = text_size(kClearSize, "×");
      draw_text(list, origin, r.x + (r.width - s.x) / 2, r.y + (r.height - kClearSize) / 2, kClearSize, kClearLabel,
                "×");
    }
    // A press sends the swatch index as the new colour, 0 included.
    if (pressed) send(dispatch, sm::SetCharacterColor{row.name, static_cast<std::uint8_t>(n)});
  }
  ImGui::PopID();
}

}  // namespace

// An invalid hotkey gets a red 2-pixel border in place of the grey 1-pixel one; everything else is
// shared with the default input style.
InputStyle hotkey_input_style(bool valid) {
  InputStyle style;
  style.background = rgb(45, 45, 45);
  style.border = valid ? rgb(80, 80, 80) : rgb(220, 60, 60);
  style.border_width = valid ? 1.0f : 2.0f;
  style.radius = 3;
  style.placeholder = rgb(120, 120, 120);
  style.value = rgb(230, 230, 230);
  style.selection = rgb(100, 150, 255);
  // The selection is drawn at 30% opacity so the selected text stays readable.
  style.selection.a = 0.3f;
  return style;
}

// Keeps each character name once, in the order of its first tab, and skips tabs without one; e.g.
// tabs A, none, B, A give [A, B].
std::vector<std::string> panel_characters(const std::vector<TabInstance>& tabs) {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const TabInstance& tab : tabs)
    if (tab.char_name && seen.insert(*tab.char_name).second) names.push_back(*tab.char_name);
  return names;
}

// The panel is as wide as the tab bar for `tab_count` tabs, but never narrower than
// PANEL_MIN_WIDTH.
float panel_width(std::size_t tab_count) { return std::max(bar_width_for(tab_count), PANEL_MIN_WIDTH); }

// Rects are laid out top to bottom by advancing `y`, all relative to the panel's top-left (0, 0);
// settings_panel recomputes them every frame, so a new error text or character shows at once.
PanelLayout panel_layout(const TarvoxTabs& state) {
  PanelLayout l;
  const float width = panel_width(state.tabs.size());
  const float left = PANEL_PADDING;
  const float inner = width - 2 * PANEL_PADDING;
  float y = PANEL_PADDING;

  l.tabs_order_label = text_rect(left, y, kLabelSize, kTabsOrderLabel);
  y = l.tabs_order_label.bottom() + PANEL_SPACING;
  l.tabs_order = {left, y, inner, kInputSize + 2 * kInputPadding};
  y = l.tabs_order.bottom() + PANEL_SPACING;

  // The position group is a column of its own with spacing 2.
  l.position_label = text_rect(left, y, kLabelSize, kPositionLabel);
  y = l.position_label.bottom() + 2;
  l.x = {left, y, kPositionWidth, kInputSize + 2 * kInputPadding};
  l.y = {l.x.right() + kRowSpacing, y, kPositionWidth, l.x.height};
  y = l.x.bottom() + 2;
  const ImVec2 handle = text_size(kSmallSize, kHandleText_);
  l.drag_handle = {left, y, handle.x + 2 * kHandlePadding.x, kSmallSize + 2 * kHandlePadding.y};
  y = l.drag_handle.bottom() + PANEL_SPACING;

  l.hotkeys_label = text_rect(left, y, kLabelSize, kHotkeysLabel);
  y = l.hotkeys_label.bottom() + PANEL_SPACING;
  // Each hotkey row is its label followed, kRowSpacing to the right, by a kHotkeyWidth input.
  for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
    l.hotkey_labels[i] = text_rect(left, y, kSmallSize, kHotkeys[i].label);
    l.hotkeys[i] = {l.hotkey_labels[i].right() + kRowSpacing, y, kHotkeyWidth, kHotkeyInputSize + 2 * kHotkeyPadding};
    y = l.hotkeys[i].bottom() + PANEL_SPACING;
  }

  l.colors_title = text_rect(left, y, kLabelSize, kColorsTitle);
  const auto names = panel_characters(state.tabs);
  if (names.empty()) {
    y = l.colors_title.bottom() + 2;
    l.no_characters = text_rect(left, y, kSmallSize, kNoCharacters);
    y = l.no_characters->bottom() + PANEL_SPACING;
  } else {
    // No gap is added here because each character row adds kRowSpacing above itself.
    y = l.colors_title.bottom();
    const float swatches = SWATCH_COUNT * SWATCH_SIZE + (SWATCH_COUNT - 1) * kSwatchSpacing;
    // Each row is as tall as its tallest piece; centred() then offsets the others, e.g. a 10-pixel
    // label in a 12-pixel row sits 1 pixel down.
    const float row_height = std::max({kIndicatorSize, kSmallSize, SWATCH_SIZE});
    for (const auto& name : names) {
      y += kRowSpacing;
      CharacterRow row;
      row.name = name;
      if (auto it = state.character_colors.find(name); it != state.character_colors.end()) row.color = it->second;
      const auto centred = [&](float h) { return y + (row_height - h) / 2; };
      const ImVec2 mark = text_size(kIndicatorSize, "●");
      row.indicator = {left, centred(kIndicatorSize), mark.x, kIndicatorSize};
      const float swatch_left = left + inner - swatches;
      const float label_left = row.indicator.right() + kRowSpacing;
      // The label gets what lies between the indicator and the swatches, clamped at 0 when the
      // panel is too narrow.
      row.label = {label_left, centred(kSmallSize), std::max(0.0f, swatch_left - kRowSpacing - label_left), kSmallSize};
      for (std::size_t n = 0; n < SWATCH_COUNT; ++n)
        row.buttons[n] = {swatch_left + static_cast<float>(n) * (SWATCH_SIZE + kSwatchSpacing), centred(SWATCH_SIZE),
                          SWATCH_SIZE, SWATCH_SIZE};
      l.characters.push_back(std::move(row));
      y += row_height;
    }
    y += PANEL_SPACING;
  }

  // The error line's height is reserved even with no error, so the buttons do not move when one
  // appears.
  l.error_line = {left, y, state.settings.error_text ? text_size(kSmallSize, *state.settings.error_text).x : 0,
                  kSmallSize};
  y = l.error_line.bottom() + PANEL_SPACING;
  l.save = button_rect(left, y, kSave);
  // Cancel sits 8 pixels to the right of Save on the same line.
  l.cancel = button_rect(l.save.right() + 8, y, kCancel);
  y = l.save.bottom() + PANEL_PADDING;

  // The panel ends PANEL_PADDING below the buttons; settings_panel moves the cursor to this height
  // when done.
  l.panel = {0, 0, width, y};
  return l;
}

// Lays out the panel, then draws it and its inputs in layout order; user actions go only through
// `dispatch` and the state is read but not changed here.
void settings_panel(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch) {
  const PanelLayout l = panel_layout(state);
  const ConfigDraft& draft = state.settings.draft;
  // Every layout rect is offset by this screen position through at().
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImGui::PushID("settings_panel");

  // The window is whole pixels, and as tall as the named tabs ask for while
  // the content may be shorter: the panel's ground runs to its edges, and
  // under its rounded corners too.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  Rect ground = l.panel;
  // The ground reaches the display's right and bottom edges when they lie beyond the panel's own
  // size.
  ground.width = std::max(ground.width, display.x - origin.x);
  ground.height = std::max(ground.height, display.y - origin.y);
  draw_box(list, origin, ground, BoxStyle{kPanelStyle.background, std::nullopt, 0, 0});
  draw_box(list, origin, ground, kPanelStyle);
  draw_text(list, origin, l.tabs_order_label.x, l.tabs_order_label.y, kLabelSize, kPanelText, kTabsOrderLabel);
  text_input(
      "##tabs_order", "Orden (ej: Char1, Char2)", draft.tabs_order, l.tabs_order, origin, kInputSize, kInputPadding,
      kDefaultInput, dispatch, [](std::string t) { return sm::EditTabsOrder{std::move(t)}; }, sm::SubmitTabsOrder{});

  draw_text(list, origin, l.position_label.x, l.position_label.y, kLabelSize, kPanelText, kPositionLabel);
  text_input(
      "##x", "X", draft.x, l.x, origin, kInputSize, kInputPadding, kDefaultInput, dispatch,
      [](std::string t) { return sm::EditX{std::move(t)}; }, sm::SubmitPosition{});
  // X and Y both submit SubmitPosition, so Enter in either one commits the position.
  text_input(
      "##y", "Y", draft.y, l.y, origin, kInputSize, kInputPadding, kDefaultInput, dispatch,
      [](std::string t) { return sm::EditY{std::move(t)}; }, sm::SubmitPosition{});

  // The drag handle: a press starts the window move, a release over it saves.
  ImGui::SetCursorScreenPos(at(origin, l.drag_handle.x, l.drag_handle.y));
  ImGui::InvisibleButton("##drag_handle", ImVec2(l.drag_handle.width, l.drag_handle.height));
  // The flag lets hover still report while an active item would block it, so the press and the
  // release over the handle are both seen.
  const bool over_handle = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  draw_box(list, origin, l.drag_handle, kHandleStyle);
  draw_text(list, origin, l.drag_handle.x + kHandlePadding.x, l.drag_handle.y + kHandlePadding.y, kSmallSize,
            kHandleText, kHandleText_);
  if (over_handle) {
    ImGui::SetMouseCursor(ui::kGrabCursor);
    // The press and the release go out as separate messages; releasing away from the handle sends
    // no DragReleased.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) send(dispatch, Message(msg::DragStarted{}));
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) send(dispatch, Message(msg::DragReleased{}));
  }

  draw_text(list, origin, l.hotkeys_label.x, l.hotkeys_label.y, kLabelSize, kPanelText, kHotkeysLabel);
  // Both arrays follow kHotkeys' order, so index i gives the text and submit message of that
  // hotkey.
  const std::array<const std::string*, 3> texts{&draft.next, &draft.back, &draft.exit};
  const std::array<SettingsMessage, 3> submits{sm::SubmitNextHotkey{}, sm::SubmitBackHotkey{}, sm::SubmitExitHotkey{}};
  for (std::size_t i = 0; i < kHotkeys.size(); ++i) {
    draw_text(list, origin, l.hotkey_labels[i].x, l.hotkey_labels[i].y, kSmallSize, kPanelText, kHotkeys[i].label);
    // The captured index picks which hotkey's edit message carries the new text.
    const auto edit = [i](std::string t) -> SettingsMessage {
      if (i == 0) return sm::EditNextHotkey{std::move(t)};
      if (i == 1) return sm::EditBackHotkey{std::move(t)};
      return sm::EditExitHotkey{std::move(t)};
    };
    const bool hovered =
        text_input(kHotkeys[i].id, kHotkeys[i].placeholder, *texts[i], l.hotkeys[i], origin, kHotkeyInputSize,
                   kHotkeyPadding, hotkey_input_style(is_valid_hotkey(*texts[i])), dispatch, edit, submits[i]);
    if (hovered) draw_tooltip(l.hotkeys[i], origin, kHotkeys[i].tooltip);
  }

  draw_text(list, origin, l.colors_title.x, l.colors_title.y, kLabelSize, kPanelText, kColorsTitle);
  if (l.no_characters)
    draw_text(list, origin, l.no_characters->x, l.no_characters->y, kSmallSize, kMuted, kNoCharacters);
  // Each row draws itself and sends its own swatch presses.
  for (const CharacterRow& row : l.characters) character_row(row, origin, dispatch);

  if (state.settings.error_text)
    draw_text(list, origin, l.error_line.x, l.error_line.y, kSmallSize, kErrorText, *state.settings.error_text);

  // Save and Cancel only send messages; the saving and closing happen when those messages are
  // handled.
  if (button("##save", l.save, origin, kSaveBackground, kSaveHovered, kSave)) send(dispatch, sm::Save{});
  if (button("##cancel", l.cancel, origin, kCancelBackground, kCancelHovered, kCancel))
    send(dispatch, sm::ClosePanel{});

  ImGui::PopID();
  // Leaving the cursor below the panel gives ImGui the panel's full height as the window's
  // content.
  ImGui::SetCursorScreenPos(at(origin, 0, l.panel.height));
}

}  // namespace tarvox
