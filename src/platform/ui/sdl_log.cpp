// sdl_log.cpp: the SDL log output function and the priority mapping.
#include "platform/ui/sdl_log.hpp"

#include <SDL.h>

#include "logging/log.hpp"

namespace tarvox::ui {
namespace {

logging::Level level_of(SDL_LogPriority priority) {
  switch (priority) {
    case SDL_LOG_PRIORITY_VERBOSE:
      return logging::Level::Trace;
    case SDL_LOG_PRIORITY_DEBUG:
      return logging::Level::Debug;
    case SDL_LOG_PRIORITY_INFO:
      return logging::Level::Info;
    case SDL_LOG_PRIORITY_WARN:
      return logging::Level::Warn;
    default:
      return logging::Level::Error;  // ERROR and CRITICAL
  }
}

SDL_LogPriority priority_of(logging::Level level) {
  switch (level) {
    case logging::Level::Trace:
      return SDL_LOG_PRIORITY_VERBOSE;
    case logging::Level::Debug:
      return SDL_LOG_PRIORITY_DEBUG;
    case logging::Level::Info:
      return SDL_LOG_PRIORITY_INFO;
    case logging::Level::Warn:
      return SDL_LOG_PRIORITY_WARN;
    case logging::Level::Error:
      return SDL_LOG_PRIORITY_ERROR;
  }
  return SDL_LOG_PRIORITY_ERROR;
}

// A C callback: nothing may escape it (emit itself never throws).
void output(void* /*userdata*/, int /*category*/, SDL_LogPriority priority, const char* message) noexcept {
  const auto level = level_of(priority);
  if (!logging::enabled(level, kSdlLogTarget)) return;
  try {
    logging::emit(logging::Event{level, kSdlLogTarget, {}, 0, message != nullptr ? message : "", {}});
  } catch (...) {
    // Copying the message failed: the line is lost.
  }
}

}  // namespace

void forward_sdl_log() {
  SDL_LogSetOutputFunction(output, nullptr);
  const auto level = logging::most_verbose_level(kSdlLogTarget);
  // CRITICAL is SDL's quietest setting; our filter decides from there on.
  SDL_LogSetAllPriority(level ? priority_of(*level) : SDL_LOG_PRIORITY_CRITICAL);
}

}  // namespace tarvox::ui
