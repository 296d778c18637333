// runtime.hpp: the process runtime: an io_context run by two named workers,
// plus a pool of threads of the same name for calls that block.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace tarvox::runtime {

// Names the calling thread (at most 15 bytes are kept by Linux).
void set_thread_name(const std::string& name);

// A fixed set of threads running one io_context until it is stopped.
class ThreadGroup {
 public:
  ThreadGroup(std::string thread_name, std::size_t threads);
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  asio::io_context& context() { return context_; }
  asio::io_context::executor_type executor() { return context_.get_executor(); }
  // Stops the loop and joins the threads; pending handlers are dropped.
  void shutdown();

 private:
  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

class Runtime {
 public:
  static constexpr std::size_t kWorkers = 2;
  static constexpr std::size_t kBlockingThreads = 2;

  // Builds the runtime with its workers running; the error is the system's.
  static std::expected<std::shared_ptr<Runtime>, std::error_code> build(std::string thread_name = "tarvox-tabs-rt");

  Runtime(std::string thread_name);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context::executor_type executor() { return workers_.executor(); }
  asio::io_context& context() { return workers_.context(); }

  // Starts a detached task on the workers.
  template <class Awaitable>
  void spawn(Awaitable task) {
    asio::co_spawn(executor(), std::move(task), asio::detached);
  }

  // Runs a blocking call on the pool and resumes the caller on its executor.
  template <class F>
  asio::awaitable<std::invoke_result_t<F>> spawn_blocking(F call) {
    using R = std::invoke_result_t<F>;
    // Named, not a temporary: g++ 12 destroys a lambda (or aggregate) temporary
    // inside a co_await expression twice. Callers should do the same.
    auto job = [call = std::move(call)]() mutable -> asio::awaitable<R> { co_return call(); };
    co_return co_await asio::co_spawn(blocking_.executor(), std::move(job), asio::use_awaitable);
  }

  // Stops the workers and the pool; every pending task is dropped.
  void shutdown();

 private:
  ThreadGroup workers_;
  ThreadGroup blocking_;
};

}  // namespace tarvox::runtime
