// data_dir.cpp: the per-user data directory.
#include "platform/files/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvox::files {
namespace {

// Looks up the home directory of the real user id. The buffer starts at the size sysconf suggests,
// or 1024 bytes, and doubles on ERANGE until it reaches 1 MiB. Any other failure, a missing entry
// or a null home gives an empty string.
std::string home_from_user_database() {
  long size_hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size_hint > 0 ? static_cast<std::size_t>(size_hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  while (true) {
    const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return {};
    return found->pw_dir;
  }
}

}  // namespace

const char* process_env(const char* name) { return std::getenv(name); }

std::optional<std::filesystem::path> data_dir(const EnvLookup& env) {
  // A relative or empty XDG_DATA_HOME is ignored, as the XDG rule requires.
  if (const char* xdg = env("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  std::string home;
  // An empty HOME counts as unset and falls back to the user database.
  if (const char* h = env("HOME"); h != nullptr && h[0] != '\0')
    home = h;
  else
    home = home_from_user_database();
  if (home.empty()) return std::nullopt;
  // HOME=/home/u gives /home/u/.local/share.
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace tarvox::files
