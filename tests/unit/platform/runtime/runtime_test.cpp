// The process runtime when the system will not give it all its threads.
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvox::runtime {
namespace {

// Builds a runtime in a child process allowed `threads` tasks of its user;
// the child's exit code says how the build went: 0 an error, 1 a runtime.
int build_with_task_limit(rlim_t threads) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Root is never held to a process limit, so the child becomes a user
    // who has no other processes.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const rlimit limit{threads, threads};
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(3);
    auto built = Runtime::build("tt-limit-rt");
    ::_exit(built ? 1 : 0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  if (!WIFEXITED(status)) return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return WEXITSTATUS(status);
}

// Every place where a thread can be refused: before the first worker, between
// the workers, between the workers and the pool, inside the pool.
TEST(RuntimeBuild, AThreadThatCannotStartIsAnErrorAtEveryPoint) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child as a user of its own";
  bool refused = false;
  bool built = false;
  // The process itself, its threads, and room for the ones a sanitizer's
  // runtime starts of its own.
  const rlim_t all = 1 + Runtime::kWorkers + Runtime::kBlockingThreads;
  for (rlim_t limit = 1; limit <= all + 8 && !built; ++limit) {
    const int outcome = build_with_task_limit(limit);
    ASSERT_TRUE(outcome == 0 || outcome == 1) << "limit " << limit << ": the child ended with " << outcome;
    refused |= outcome == 0;
    built |= outcome == 1;
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(built);
}

}  // namespace
}  // namespace tarvox::runtime
