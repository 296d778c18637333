// error.hpp: why the shell could not start.
#pragma once

#include <cstdint>
#include <string>

namespace tarvox::ui {

struct Error {
  enum class Kind : std::uint8_t { Executor, VideoInit, WindowCreation, Renderer, Font };
  Kind kind;
  std::string detail;  // the underlying library's text

  // The debug form, naming what failed: VideoInit("No available video device").
  std::string debug() const;
};

}  // namespace tarvox::ui
