// cleanup.cpp: the start-up clean-up of the log folder.
#include "logging/cleanup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tarvox::logging {

void remove_old_logs(const std::filesystem::path& folder, std::chrono::system_clock::time_point now,
                     std::chrono::seconds max_age) {
  using namespace std::chrono;
  const auto cutoff = now - max_age;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const auto& path = it->path();
    // ".log" alone is a hidden file without an extension; "a.LOG" is not ours.
    if (path.extension() != ".log") continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    const auto mtime = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    if (mtime >= cutoff) continue;
    // unlink removes files and links (never a link's target) and refuses folders.
    (void)::unlink(path.c_str());
  }
}

}  // namespace tarvox::logging
