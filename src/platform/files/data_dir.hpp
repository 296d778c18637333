// data_dir.hpp: the per-user data directory by the XDG rule, shared by the
// configuration file and the log folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace tarvox::files {

// Reads one environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char* name)>;

// The process environment.
const char* process_env(const char* name);

// XDG_DATA_HOME when absolute, else HOME (or the user database's home) plus
// ".local/share"; nothing when no home is known.
std::optional<std::filesystem::path> data_dir(const EnvLookup& env = process_env);

}  // namespace tarvox::files
