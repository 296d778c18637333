// cleanup.cpp: the start-up clean-up of the log folder.
#include "logging/cleanup.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace tarvox::logging {
namespace {

// The extension is the text after the last dot, so ".log" has one too.
bool has_log_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "log";
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void remove_old_logs(const std::filesystem::path& folder, std::chrono::system_clock::time_point now,
                     std::chrono::seconds max_age) {
  using namespace std::chrono;
  const auto cutoff = now - max_age;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  const int dir_fd = ::dirfd(dir.get());
  // An entry that cannot be read or removed is skipped; the rest are still seen.
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!has_log_extension(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const auto mtime = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    if (mtime >= cutoff) continue;
    // unlinkat removes files and links (never a link's target) and refuses folders.
    (void)::unlinkat(dir_fd, entry->d_name, 0);
  }
}

}  // namespace tarvox::logging
