// window_host.hpp: what the window layer does for the engine, on the main thread.
#pragma once

#include <optional>

#include "platform/ui/task.hpp"

namespace tarvox::ui {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual std::optional<WindowId> oldest_window() = 0;
  virtual void run_command(const WindowCommand& command) = 0;
};

}  // namespace tarvox::ui
