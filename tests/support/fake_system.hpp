// fake_system.hpp: a desktop with no game windows and the instance lock held
// elsewhere, that records every activation it is asked for.
#pragma once

#include <cstdint>
#include <expected>
#include <mutex>
#include <thread>
#include <vector>

#include "system/system_backend.hpp"

namespace tarvox::testing {

class FakeSystem final : public SystemBackend {
 public:
  struct Shown {
    std::uint32_t pid;
    std::thread::id thread;  // the thread that asked
  };

  std::vector<TabInstance> find_tab_instances() override { return {}; }
  void show_window(std::uint32_t pid) override {
    std::lock_guard lock(mutex_);
    shown_.push_back({pid, std::this_thread::get_id()});
  }
  std::expected<InstanceLock, AppError> acquire_instance_lock() override {
    return std::unexpected(AppError::already_running());
  }

  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  std::vector<std::uint32_t> shown_pids() const {
    std::vector<std::uint32_t> pids;
    for (const auto& s : shown()) pids.push_back(s.pid);
    return pids;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
};

}  // namespace tarvox::testing
