// cleanup.hpp: deletes week-old "*.log" files from the log folder at start.
#pragma once

#include <chrono>
#include <filesystem>

namespace tarvox::logging {

inline constexpr std::chrono::seconds kLogMaxAge{604'800};  // 7 days

// Deletes the entries of `folder` whose extension is exactly "log" and whose
// own modification time (a link's, not its target's) lies strictly before
// `now - max_age`. An error on an entry skips that entry; a folder that
// cannot be listed is skipped whole. Nothing is reported.
void remove_old_logs(const std::filesystem::path& folder, std::chrono::system_clock::time_point now,
                     std::chrono::seconds max_age = kLogMaxAge);

}  // namespace tarvox::logging
