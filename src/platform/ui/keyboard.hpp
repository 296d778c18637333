// keyboard.hpp: the keyboard as the widgets see it, frame by frame: every key
// press and release in a frame of its own, in the order they happened, with
// the modifiers held at that moment and the text typed before it. ImGui
// reads only the state of a key at each frame, so two changes in one frame
// would lose the first.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tarvox::ui {

// The modifiers as they were at a key's press or release.
struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  bool operator==(const KeyModifiers&) const = default;
};

// A key going down or up; `code` indexes ImGui's KeysDown.
struct KeyChange {
  int code = 0;
  bool down = false;
  KeyModifiers modifiers;
  bool operator==(const KeyChange&) const = default;
};

// What one frame sees: at most one key change, and the text typed before it.
struct KeyFrame {
  std::optional<KeyChange> change;
  std::string text;
  bool operator==(const KeyFrame&) const = default;
};

class KeyboardState {
 public:
  // Keys by code, as the window reports them: a press of a key already
  // down is no change, nor is a release of one that is up.
  void key(int code, bool down, KeyModifiers modifiers);
  // A held key pressed again: its auto-repeat, or a quick second tap whose
  // release the window merged away (SDL reads a release followed within
  // 2 ms by a press of the same key as auto-repeat). The widgets get a
  // release and a press, so each one moves a caret as a tap does.
  void repeat(int code, KeyModifiers modifiers);
  // Text the keys typed (UTF-8).
  void text(std::string_view utf8);

  // The input of the next frame: the oldest change not yet shown, with the
  // text typed before it, or the text typed since the last change.
  KeyFrame next_frame();
  bool pending() const { return !changes_.empty() || !text_.empty(); }

 private:
  static constexpr std::size_t kKeys = IM_ARRAYSIZE(ImGuiIO::KeysDown);
  static bool known(int code) { return code >= 0 && static_cast<std::size_t>(code) < kKeys; }

  struct Queued {
    KeyChange change;
    std::string text_before;
  };
  std::deque<Queued> changes_;
  std::string text_;       // typed after the last queued change
  bool down_[kKeys] = {};  // as of the last queued change
};

// Puts one frame's keyboard input into ImGui's: the change and its
// modifiers, and the text ahead of it (ImGui takes a frame's text before its
// keys). Keys that did not change are left as they are.
void feed(ImGuiIO& io, const KeyFrame& frame);

}  // namespace tarvox::ui
