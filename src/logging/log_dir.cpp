// log_dir.cpp: the log folder rule.
#include "logging/log_dir.hpp"

#include <system_error>

#include "platform/files/data_dir.hpp"

namespace tarvox::logging {

std::filesystem::path log_directory(const EnvFn& env) {
  // Uses the data directory when files::data_dir gives one; otherwise the current directory, and a
  // relative "logs" when even that fails.
  if (auto data = files::data_dir(env)) return *data / "tarvox_tabs" / "logs";
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return "logs";
  return cwd / "logs";
}

}  // namespace tarvox::logging
