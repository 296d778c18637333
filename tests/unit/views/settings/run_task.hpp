// run_task.hpp: runs a task to its end without a shell, for handler tests:
// futures on a private io_context, the window query answered with `window`.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "platform/ui/task.hpp"
#include "views/messages.hpp"

namespace tarvox::testing {

struct TaskRun {
  std::vector<Message> messages;            // every output, in order
  std::vector<ui::WindowCommand> commands;  // every window command, in order
  int futures = 0;                          // async computations started
};

inline void run_into(ui::Task<Message> task, std::optional<ui::WindowId> window, TaskRun& run) {
  using T = ui::Task<Message>;
  for (auto& action : task.actions()) {
    if (auto* emit = std::get_if<T::Emit>(&action)) {
      run.messages.push_back(std::move(emit->value));
    } else if (auto* future = std::get_if<T::Future>(&action)) {
      ++run.futures;
      asio::io_context io;
      auto result = asio::co_spawn(io, future->start(), asio::use_future);
      io.run();
      run_into(result.get(), window, run);
    } else if (auto* query = std::get_if<T::Query>(&action)) {
      run_into(query->then(window), window, run);
    } else {
      run.commands.push_back(std::get<T::Window>(action).command);
    }
  }
}

inline TaskRun run_task(ui::Task<Message> task, std::optional<ui::WindowId> window = ui::WindowId{1}) {
  TaskRun run;
  run_into(std::move(task), window, run);
  return run;
}

}  // namespace tarvox::testing
