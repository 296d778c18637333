// logging.hpp: sets up the process-wide log pipeline (console and daily file).
#pragma once

#include <memory>

namespace tarvox::logging {

class BackgroundWriter;
class Console;

// The handle of the background log writer. Releasing it writes out what is
// queued, within the time limits of the writer, and gives the console as
// long again to write what is queued for it.
class LogGuard {
 public:
  LogGuard() = default;
  explicit LogGuard(std::shared_ptr<BackgroundWriter> writer, std::shared_ptr<Console> console = {});
  LogGuard(LogGuard&&) noexcept = default;
  LogGuard& operator=(LogGuard&&) noexcept;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;
  ~LogGuard();

  void release();

 private:
  std::shared_ptr<BackgroundWriter> writer_;
  std::shared_ptr<Console> console_;
};

// Installs the pipeline; ends the process when the daily file cannot be opened.
LogGuard init_logging();

}  // namespace tarvox::logging
