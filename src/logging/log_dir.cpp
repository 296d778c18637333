// log_dir.cpp: the log folder rule.
#include "logging/log_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace tarvox::logging {
namespace {

std::optional<std::filesystem::path> database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return {};
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir(const EnvFn& env) {
  if (const char* xdg = env("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg);
  std::optional<std::filesystem::path> home;
  if (const char* h = env("HOME"); h != nullptr && *h != '\0')
    home = std::filesystem::path(h);
  else
    home = database_home();
  if (!home) return {};
  return *home / ".local" / "share";
}

std::filesystem::path log_directory(const EnvFn& env) {
  if (auto data = user_data_dir(env)) return *data / "tarvox_tabs" / "logs";
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) return "logs";
  return cwd / "logs";
}

}  // namespace tarvox::logging
