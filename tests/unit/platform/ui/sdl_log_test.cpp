/*
 * Checks that once forward_sdl_log routes SDL's logging into the program's own log, a message at
 * each SDL priority arrives there exactly once, at the matching level and under kSdlLogTarget.
 * Verbose maps to Trace, and both error and critical map to Error.
 */
#include "platform/ui/sdl_log.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/log_capture.hpp"

namespace tarvox::ui {
namespace {

using logging::Level;

TEST(ForwardSdlLog, EveryPriorityArrivesAtItsLevel) {
  forward_sdl_log();
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);  // let SDL hand everything over
  logging::LogCapture capture;

  struct Case {
    SDL_LogPriority priority;
    Level level;
  };
  const Case cases[] = {
      {SDL_LOG_PRIORITY_VERBOSE, Level::Trace}, {SDL_LOG_PRIORITY_DEBUG, Level::Debug},
      {SDL_LOG_PRIORITY_INFO, Level::Info},     {SDL_LOG_PRIORITY_WARN, Level::Warn},
      {SDL_LOG_PRIORITY_ERROR, Level::Error},   {SDL_LOG_PRIORITY_CRITICAL, Level::Error},
  };
  for (const auto& c : cases) {
    // Each text carries its priority's number, so find matches only this round's message, and the
    // size check catches both a miss and a duplicate.
    const std::string text = "message " + std::to_string(static_cast<int>(c.priority));
    SDL_LogMessage(SDL_LOG_CATEGORY_RENDER, c.priority, "%s", text.c_str());
    const auto found = capture.find(text);
    ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_EQ(found[0].level, c.level) << text;
    EXPECT_EQ(found[0].target, kSdlLogTarget);
  }
  // Puts SDL's priorities back, so later tests in the process do not inherit the verbose setting.
  SDL_LogResetPriorities();
}

}  // namespace
}  // namespace tarvox::ui
