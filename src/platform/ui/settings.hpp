// settings.hpp: what an application asks of the shell: text and rendering
// settings, and the settings of its one window.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/image.hpp"
#include "platform/ui/task.hpp"

namespace tarvox::ui {

struct AppSettings {
  float default_text_size = 16;
  // Every size a view asks for with font(); the default size is always there.
  std::vector<float> text_sizes = {9, 10, 11, 12, 14, 16};
  bool antialiasing = false;  // lines and filled shapes
  bool vsync = true;
};

struct WindowSettings {
  Size size{0, 0};  // raised to min_size when smaller
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  // Top-left corner, counted from the primary monitor's; called once when the
  // window is made, and not at all when there is no monitor.
  std::function<Point(Size window, Size screen)> position;
  bool visible = true;
  bool resizable = false;  // by the user; the application may still resize
  // The window manager's other functions for the window (the Motif hints).
  bool minimizable = false;
  bool closeable = true;
  bool decorations = false;
  bool always_on_top = true;
  // The opening limits are given up right after the window is made, so that
  // the application's later resizes are not held back by them.
  bool release_limits_after_opening = true;
  std::optional<RgbaImage> icon;
  bool exit_on_close_request = true;
};

}  // namespace tarvox::ui
