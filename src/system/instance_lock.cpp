// instance_lock.cpp: the single-instance lock file.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "system/linux.hpp"

namespace tarvox {

std::filesystem::path instance_lock_path(const char* tmpdir) {
  // An empty folder joins to a relative name: the current directory.
  return std::filesystem::path(tmpdir != nullptr ? tmpdir : "/tmp") / "tarvox_tabs.lock";
}

std::expected<InstanceLock, AppError> lock_instance_file(const std::filesystem::path& path) {
  // The folder is usually writable by everyone. O_NOFOLLOW: a planted symbolic
  // link must not make us create or lock a file elsewhere. O_NONBLOCK: a
  // planted FIFO must not hang the start (it has no effect on a plain file).
  files::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd) return std::unexpected(AppError::io(std::error_code(errno, std::system_category())));
  InstanceLock lock(std::move(fd));
  if (::flock(lock.fd(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(AppError::already_running());
  return lock;
}

std::expected<InstanceLock, AppError> LinuxSystem::acquire_instance_lock() {
  return lock_instance_file(instance_lock_path(std::getenv("TMPDIR")));
}

}  // namespace tarvox
