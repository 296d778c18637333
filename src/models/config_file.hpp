// config_file.hpp: where the configuration file lives. Config::load and
// Config::save (config.hpp) read, repair and write it.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>

#include "app/app_error.hpp"

namespace tarvox {

// How many backups of damaged files one second may have: "config.json.bak.<t>",
// then ".1" up to ".99" after it.
inline constexpr int kBackupNamesPerSecond = 100;

// How many names of its own a save tries when "config.json.tmp" cannot be
// cleared: "config.json.tmp.<pid>.0" up to ".99".
inline constexpr int kTemporaryNamesPerSave = 100;

// Held while the configuration file is read or written: saves share one
// temporary name, and an update of the configuration holds it from its read
// of the current value to the set of the new one. Config::load and
// Config::save without one take it themselves.
class ConfigFileLock {
 public:
  ConfigFileLock();

 private:
  std::unique_lock<std::mutex> lock_;
};

// The program's folder "tarvox_tabs" in the per-user data directory
// (files::data_dir), created when missing.
std::expected<std::filesystem::path, AppError> config_dir();

}  // namespace tarvox
