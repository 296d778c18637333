// title_poller.hpp: lists the game windows on a fixed period and reports each
// title that changed since the previous listing to the bus.
#pragma once

#include <asio/awaitable.hpp>
#include <chrono>
#include <memory>

#include "events/bus.hpp"
#include "platform/runtime/runtime.hpp"
#include "system/system_backend.hpp"

namespace tarvox {

class TitlePoller {
 public:
  static constexpr std::chrono::steady_clock::duration kPollInterval = std::chrono::milliseconds(2500);

  TitlePoller(std::shared_ptr<SystemBackend> platform, std::shared_ptr<WindowEventBus> bus,
              std::chrono::steady_clock::duration poll_interval = kPollInterval);

  // Polls forever on `runtime`'s executor, listing on its blocking pool. Never
  // returns by itself; the runtime's shutdown drops it wherever it waits.
  static asio::awaitable<void> run(std::shared_ptr<TitlePoller> self, runtime::Runtime& runtime);

  std::chrono::steady_clock::duration poll_interval() const { return poll_interval_; }

 private:
  std::shared_ptr<SystemBackend> platform_;
  std::shared_ptr<WindowEventBus> bus_;
  std::chrono::steady_clock::duration poll_interval_;
};

}  // namespace tarvox
