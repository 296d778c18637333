// logging.hpp: sets up the process-wide log pipeline (console and daily file).
#pragma once

#include <memory>

namespace tarvox::logging {

class BackgroundWriter;

// The handle of the background log writer. Releasing it writes out what is
// queued, within the time limits of the writer.
class LogGuard {
 public:
  LogGuard() = default;
  explicit LogGuard(std::shared_ptr<BackgroundWriter> writer);
  LogGuard(LogGuard&&) noexcept = default;
  LogGuard& operator=(LogGuard&&) noexcept;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;
  ~LogGuard();

  void release();

 private:
  std::shared_ptr<BackgroundWriter> writer_;
};

// Installs the pipeline; ends the process when the daily file cannot be opened.
LogGuard init_logging();

}  // namespace tarvox::logging
