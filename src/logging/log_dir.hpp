// log_dir.hpp: where the log files go.
#pragma once

#include <filesystem>
#include <optional>

#include "logging/log_env.hpp"

namespace tarvox::logging {

// The per-user data directory: XDG_DATA_HOME when it is absolute, else
// HOME/.local/share (HOME set and not empty), else the user database's home
// followed by .local/share.
std::optional<std::filesystem::path> user_data_dir(const EnvFn& env);

// "<data dir>/tarvox_tabs/logs"; without a data dir "<cwd>/logs", and "logs"
// when even the current directory is unknown.
std::filesystem::path log_directory(const EnvFn& env);

}  // namespace tarvox::logging
