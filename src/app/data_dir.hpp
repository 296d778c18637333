// data_dir.hpp: the per-user data directory by the XDG rule, shared by the
// configuration file and the log folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace tarvox {

using EnvLookup = std::function<const char*(const char* name)>;

// XDG_DATA_HOME when absolute, else HOME (or the user database's home) plus
// ".local/share"; nothing when no home is known.
std::optional<std::filesystem::path> data_dir_from(const EnvLookup& env);

}  // namespace tarvox
