// linux.hpp: the platform backend for Linux on an X11 desktop with an EWMH
// window manager. An instance keeps one X connection for its listings and
// one for its activations, opened on first use and again after a break; any
// thread may call it, and copies share the connections.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <vector>

#include "system/system_backend.hpp"

namespace tarvox {

class LinuxSystem final : public SystemBackend {
 public:
  LinuxSystem();
  std::vector<TabInstance> find_tab_instances() override;
  void show_window(std::uint32_t pid) override;
  std::expected<InstanceLock, AppError> acquire_instance_lock() override;

 private:
  // Two, so a listing never holds up a switch.
  struct Connections;
  std::shared_ptr<Connections> connections_;
};

// "tarvox_tabs.lock" in `tmpdir` (the value of TMPDIR, null when unset, in
// which case "/tmp"). An empty value means the current directory.
std::filesystem::path instance_lock_path(const char* tmpdir);

// Opens `path` (created 0666 less umask when missing, never through a symbolic
// link) and takes an exclusive lock without waiting. Io when it cannot be
// opened; AlreadyRunning when it cannot be locked.
std::expected<InstanceLock, AppError> lock_instance_file(const std::filesystem::path& path);

}  // namespace tarvox
