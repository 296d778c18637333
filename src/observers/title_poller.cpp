// title_poller.cpp: the polling loop. A window's first sight is not a change;
// ids missing from a listing are forgotten.
#include "observers/title_poller.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "logging/log.hpp"

namespace tarvox {

namespace {
constexpr auto kTarget = "tarvox_tabs::observers::title_poller";
}

TitlePoller::TitlePoller(std::shared_ptr<SystemBackend> platform, std::shared_ptr<WindowEventBus> bus,
                         std::chrono::steady_clock::duration poll_interval)
    : platform_(std::move(platform)), bus_(std::move(bus)), poll_interval_(poll_interval) {}

asio::awaitable<void> TitlePoller::run(std::shared_ptr<TitlePoller> self, runtime::Runtime& runtime) {
  std::unordered_map<std::uint32_t, std::string> last_titles;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  // Each tick is due one period after the previous due time, the first at
  // once: after a slow pass the overdue ticks follow back to back.
  auto due = std::chrono::steady_clock::now();

  for (;;) {
    timer.expires_at(due);
    co_await timer.async_wait(asio::use_awaitable);
    due += self->poll_interval_;

    std::vector<TabInstance> windows;
    std::optional<std::string> failure;
    // Named: g++ 12 destroys a lambda temporary inside a co_await twice.
    auto listing = [platform = self->platform_] { return platform->find_tab_instances(); };
    try {
      windows = co_await runtime.spawn_blocking(std::move(listing));
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown error";
    }
    if (failure) {
      TT_ERROR(kTarget, "find_tab_instances task panicked: {}", *failure);
      continue;
    }

    std::unordered_set<std::uint32_t> seen;
    for (const auto& window : windows) {
      seen.insert(window.id);
      auto [it, first_sight] = last_titles.try_emplace(window.id, window.title);
      if (first_sight || it->second == window.title) continue;
      TT_DEBUG(kTarget, "📝 Title change detected via polling: {} → {}", it->second, window.title);
      if (auto reported = self->bus_->title_changed(window.id, it->second, window.title); !reported)
        TT_ERROR(kTarget, "Failed to report title change: {}", reported.error().display());
      it->second = window.title;
    }
    std::erase_if(last_titles, [&](const auto& entry) { return !seen.contains(entry.first); });
  }
}

}  // namespace tarvox
