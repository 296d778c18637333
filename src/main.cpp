// main.cpp: process entry; `run` builds every long-lived object in order,
// runs the GUI on the main thread and takes the system down again.
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>
#include <string>

#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "models/config.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/ui/sdl_log.hpp"

namespace tarvox {
namespace {

constexpr auto kStartup = "tarvox_tabs::startup";

// Why `run` failed: the runtime's system error or the lock's AppError.
struct RunFailure {
  std::string display;
};

std::expected<void, RunFailure> run() {
  auto built = runtime::Runtime::build();
  if (!built) return std::unexpected(RunFailure{built.error().message()});
  std::shared_ptr<runtime::Runtime> rt = std::move(*built);

  Config config = get_config();  // the first read loads (and repairs) the file
  (void)config;

  rt->shutdown();
  return {};
}

}  // namespace
}  // namespace tarvox

int main() {
  auto guard = tarvox::logging::init_logging();
  tarvox::ui::forward_sdl_log();
  TT_INFO(tarvox::kStartup, "Starting Tarvox Tabs");
  auto result = tarvox::run();
  if (!result) {
    TT_ERROR_F(tarvox::kStartup, (tarvox::logging::Fields{{"error", result.error().display}}), "Application failed");
    std::fflush(stdout);
    std::_Exit(1);
  }
  guard.release();
  return 0;
}
