// temp_dir.hpp: a fresh folder under the system's temporary folder for one
// test, removed with all it holds afterwards.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvox::testing {

class TempDir {
 public:
  // `stem` starts the folder's name, so a leftover says which test made it.
  explicit TempDir(std::string_view stem = "tt") : path(make(stem)) {}
  ~TempDir() {
    if (kept_) return;
    // A test may have taken the folder's own permissions away.
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path path;

  // Leaves the folder in place, for a look at what a failed test left.
  void keep() { kept_ = true; }

 private:
  static std::filesystem::path make(std::string_view stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    return pattern;
  }

  bool kept_ = false;
};

}  // namespace tarvox::testing
