// log_dir.hpp: where the log files go.
#pragma once

#include <filesystem>
#include <optional>

#include "logging/log_env.hpp"

namespace tarvox::logging {

// "<data dir>/tarvox_tabs/logs" (the data dir by files::data_dir); without a data dir "<cwd>/logs", and "logs"
// when even the current directory is unknown.
std::filesystem::path log_directory(const EnvFn& env);

}  // namespace tarvox::logging
