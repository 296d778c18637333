// data_home.hpp: a fresh temporary folder set as XDG_DATA_HOME for one test,
// plus small file helpers for the tests that look at what was written.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace tarvox::testing {

class TempDataHome {
 public:
  TempDataHome() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", root().c_str(), 1);
  }
  ~TempDataHome() {
    if (saved_)
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

  const std::filesystem::path& root() const { return dir_.path; }
  std::filesystem::path folder() const { return root() / "tarvox_tabs"; }
  std::filesystem::path file() const { return folder() / "config.json"; }

 private:
  TempDir dir_{"tt-data"};
  std::optional<std::string> saved_;
};

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace tarvox::testing
