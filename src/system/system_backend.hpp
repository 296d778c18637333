// system_backend.hpp: what the program asks of the desktop: the game windows,
// bringing one to the front, and the single-instance lock.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "app/app_error.hpp"
#include "events/window.hpp"
#include "platform/files/fd.hpp"

namespace tarvox {

// The open lock file; the lock lasts while it is open. Closing keeps the file.
class InstanceLock {
 public:
  explicit InstanceLock(files::UniqueFd fd) : fd_(std::move(fd)) {}

  int fd() const { return fd_.get(); }

 private:
  files::UniqueFd fd_;
};

class SystemBackend {
 public:
  virtual ~SystemBackend() = default;
  // The game windows in tab order; empty when the X server cannot be reached.
  virtual std::vector<TabInstance> find_tab_instances() = 0;
  // Asks the window manager to activate the process's first client window.
  virtual void show_window(std::uint32_t pid) = 0;
  // Takes "tarvox_tabs.lock" in TMPDIR (or /tmp); AlreadyRunning when held.
  virtual std::expected<InstanceLock, AppError> acquire_instance_lock() = 0;
};

}  // namespace tarvox
