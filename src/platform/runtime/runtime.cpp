// runtime.cpp: the process runtime's threads.
#include "platform/runtime/runtime.hpp"

#include <pthread.h>

namespace tarvox::runtime {

void set_thread_name(const std::string& name) { pthread_setname_np(pthread_self(), name.substr(0, 15).c_str()); }

ThreadGroup::ThreadGroup(std::string thread_name, std::size_t threads) : work_(asio::make_work_guard(context_)) {
  threads_.reserve(threads);
  try {
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.emplace_back([this, thread_name] {
        set_thread_name(thread_name);
        // An exception must not leave a worker; a task that throws is dropped.
        for (;;) {
          try {
            context_.run();
            return;
          } catch (...) {
          }
        }
      });
    }
  } catch (...) {
    // The destructor does not run for a half-built group: join the threads
    // already started, or destroying them ends the process.
    shutdown();
    throw;
  }
}

ThreadGroup::~ThreadGroup() { shutdown(); }

void ThreadGroup::shutdown() {
  work_.reset();
  context_.stop();
  for (auto& t : threads_)
    if (t.joinable()) {
      if (t.get_id() == std::this_thread::get_id())
        t.detach();
      else
        t.join();
    }
  threads_.clear();
}

std::expected<std::shared_ptr<Runtime>, std::error_code> Runtime::build(std::string thread_name) {
  try {
    return std::make_shared<Runtime>(std::move(thread_name));
  } catch (const std::system_error& e) {
    return std::unexpected(e.code());
  }
}

Runtime::Runtime(std::string thread_name) : workers_(thread_name, kWorkers), blocking_(thread_name, kBlockingThreads) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  workers_.shutdown();
  blocking_.shutdown();
}

}  // namespace tarvox::runtime
