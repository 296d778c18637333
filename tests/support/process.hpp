// process.hpp: child processes for tests: spawned in their own process group
// with a chosen environment and captured output, waited for with a bound, and
// stopped (the whole group) when the handle goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvox::testing {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program (a path, or a name found in PATH)
  // Changes to the inherited environment: a value sets, nothing unsets.
  std::map<std::string, std::optional<std::string>> env;
  bool inherit_env = true;
  std::filesystem::path stdout_path;  // empty: /dev/null
  std::filesystem::path stderr_path;  // empty: /dev/null
  bool stdin_pipe = false;            // else stdin is /dev/null
  std::filesystem::path cwd;          // empty: the current directory
  // Descriptors of ours handed to the child under another number (ours, theirs).
  std::vector<std::pair<int, int>> pass_fds;
  // Descriptors the child starts without (0, 1, 2: standard streams closed).
  std::vector<int> closed_fds;
};

class Process {
 public:
  static std::expected<Process, std::string> spawn(const SpawnOptions& options);

  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // Stops the process group unless it has been waited for.
  ~Process();

  pid_t pid() const { return pid_; }

  // Writes to the child's stdin (spawned with stdin_pipe); false when it is closed.
  bool write_stdin(std::string_view text);
  void close_stdin();

  // The exit code (128 + signal number when a signal ended it) once the
  // process has ended within `timeout`; nothing while it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running() { return !wait(std::chrono::milliseconds(0)).has_value(); }
  // Sends `signal` to the whole process group.
  void signal(int signal) const;
  // SIGTERM to the group, SIGKILL after `grace`; then reaps the child.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

  // What the child wrote so far (read from the capture files).
  std::string stdout_text() const;
  std::string stderr_text() const;
  const SpawnOptions& options() const { return options_; }

 private:
  Process() = default;
  void release();

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int pidfd_ = -1;
  std::optional<int> status_;
  SpawnOptions options_;
};

}  // namespace tarvox::testing
