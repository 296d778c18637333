// task_runner.hpp: runs a GUI task to completion on the calling thread and
// records what it did, so tests can look at the effects `update` returns.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "platform/ui/task.hpp"

namespace tarvox::testing {

template <class Msg>
struct TaskEffects {
  std::vector<Msg> messages;                // yielded by the task, in order
  std::vector<ui::WindowCommand> commands;  // resizes, drags, focus moves
  int queries = 0;                          // oldest-window queries asked
  int futures = 0;                          // async computations started
  bool empty() const { return messages.empty() && commands.empty() && queries == 0; }
};

// `window` answers every oldest-window query. Futures run on a private
// io_context until they finish.
template <class Msg>
void run_task(ui::Task<Msg> task, TaskEffects<Msg>& out, std::optional<ui::WindowId> window) {
  for (auto& action : task.actions()) {
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, typename ui::Task<Msg>::Emit>) {
            out.messages.push_back(std::move(a.value));
          } else if constexpr (std::is_same_v<A, typename ui::Task<Msg>::Future>) {
            ++out.futures;
            asio::io_context io;
            auto result = asio::co_spawn(io, a.start(), asio::use_future);
            io.run();
            run_task(result.get(), out, window);
          } else if constexpr (std::is_same_v<A, typename ui::Task<Msg>::Query>) {
            ++out.queries;
            run_task(a.then(window), out, window);
          } else {
            out.commands.push_back(a.command);
          }
        },
        action);
  }
}

template <class Msg>
TaskEffects<Msg> run_task(ui::Task<Msg> task, std::optional<ui::WindowId> window = ui::WindowId{1}) {
  TaskEffects<Msg> out;
  run_task(std::move(task), out, window);
  return out;
}

}  // namespace tarvox::testing
