// sdl_log.hpp: SDL's own log messages, forwarded into our log pipeline.
#pragma once

#include <string_view>

namespace tarvox::ui {

// The target SDL's messages are logged under.
inline constexpr std::string_view kSdlLogTarget = "sdl";

// Routes SDL's log output into the pipeline at the matching level, and lets
// SDL produce messages only down to the most verbose level the filter
// passes for the "sdl" target (so filtered-out messages cost SDL nothing).
// Call once, after init_logging.
void forward_sdl_log();

}  // namespace tarvox::ui
