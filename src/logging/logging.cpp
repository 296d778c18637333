// logging.cpp: the set-up of the log pipeline.
#include "logging/logging.hpp"

#include "logging/log.hpp"

namespace tarvox::logging {

class BackgroundWriter {};

LogGuard::LogGuard(std::shared_ptr<BackgroundWriter> writer) : writer_(std::move(writer)) {}
LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  if (this != &other) {
    release();
    writer_ = std::move(other.writer_);
  }
  return *this;
}
LogGuard::~LogGuard() { release(); }
void LogGuard::release() { writer_.reset(); }

LogGuard init_logging() {
  TT_INFO_F("tarvox_tabs::startup", (Fields{{"version", "2.0.0"}}), "Tracing initialized");
  return LogGuard(std::make_shared<BackgroundWriter>());
}

}  // namespace tarvox::logging
