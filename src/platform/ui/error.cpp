// error.cpp: the debug form of the shell's start-up error.
#include "platform/ui/error.hpp"

#include <fmt/format.h>

#include "platform/text/debug_text.hpp"

namespace tarvox::ui {

std::string Error::debug() const {
  // Each case replaces this name, so it shows only if `kind` matches none of them; the printed
  // names are not the enum names (Renderer prints GraphicsCreationFailed).
  const char* name = "Executor";
  switch (kind) {
    case Kind::Executor:
      name = "ExecutorCreationFailed";
      break;
    case Kind::VideoInit:
      name = "VideoInitFailed";
      break;
    case Kind::WindowCreation:
      name = "WindowCreationFailed";
      break;
    case Kind::Renderer:
      name = "GraphicsCreationFailed";
      break;
    case Kind::Font:
      name = "FontLoadFailed";
      break;
  }
  // The detail is quoted with debug_quote, so a Font failure prints as FontLoadFailed followed by
  // the quoted library text in parentheses.
  return fmt::format("{}({})", name, debug_quote(detail));
}

}  // namespace tarvox::ui
