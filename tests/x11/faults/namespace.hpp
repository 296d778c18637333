// namespace.hpp: whether this machine lets a test make a private mount
// namespace (unshare -rm), where it may mount a small or read-only
// filesystem even without root rights. Tests skip a fault they cannot make.
#pragma once

#include <chrono>

#include "support/process.hpp"

namespace tarvox::testing {

inline bool mount_namespace_available() {
  static const bool available = [] {
    SpawnOptions options;
    options.argv = {"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"};
    auto p = Process::spawn(options);
    return p && p->wait(std::chrono::seconds(10)) == 0;
  }();
  return available;
}

}  // namespace tarvox::testing
