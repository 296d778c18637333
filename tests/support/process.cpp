// process.cpp: posix_spawn with process groups, pidfd waits, group stops.
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/files.hpp"
#include "support/wait.hpp"

// Read by build_environment to copy this process's environment.
extern char** environ;

namespace tarvox::testing {

namespace {

std::string errno_text(std::string_view what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Starts from this process's environment when inherit_env is set, skipping entries without '='.
// Then options.env applies in order: a value sets or replaces a variable, and an empty optional
// removes it. The map gives one entry per name, in name order.
std::vector<std::string> build_environment(const SpawnOptions& options) {
  std::map<std::string, std::string> vars;
  if (options.inherit_env) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      std::string_view entry(*e);
      auto eq = entry.find('=');
      if (eq == std::string_view::npos) continue;
      vars.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
  }
  for (const auto& [name, value] : options.env) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// Writing to a child that has gone must fail with EPIPE, not end the tests.
void ignore_sigpipe() {
  // The SIGPIPE disposition is process-wide, so it is set once and stays ignored for the rest of
  // the run.
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Shell-style codes: the exit status, or 128 plus the signal number (SIGKILL, 9, gives 137), and
// -1 otherwise.
int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// RAII for the spawn attribute and file-action objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::expected<Process, std::string> Process::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return std::unexpected(std::string("no program given"));
  SpawnSetup setup;

  // Its own process group, default signal handling, nothing blocked.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  // Group 0 makes the child the leader of a new group whose id is its pid, which signal() and
  // wait() reach with -pid. Resetting the full set to default also undoes the ignored SIGPIPE in
  // the child.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);

  int stdin_pipe[2] = {-1, -1};
  // Both ends are close-on-exec, so the child keeps only the dup2'ed copy on stdin and never holds
  // the write end. The read end is closed here after spawning, and the write end stays with this
  // object. Without a pipe the child reads /dev/null and sees end of file at once.
  if (options.stdin_pipe) {
    ignore_sigpipe();
    if (pipe2(stdin_pipe, O_CLOEXEC) != 0) return std::unexpected(errno_text("pipe", errno));
    posix_spawn_file_actions_adddup2(&setup.actions, stdin_pipe[0], STDIN_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  // An empty path discards the stream into /dev/null. A given path is created or truncated with
  // mode 0644.
  auto output = [&](int fd, const std::filesystem::path& path) {
    if (path.empty())
      posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null", O_WRONLY, 0);
    else
      posix_spawn_file_actions_addopen(&setup.actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  };
  output(STDOUT_FILENO, options.stdout_path);
  output(STDERR_FILENO, options.stderr_path);
  // File actions run in the order added: the standard streams, then pass_fds, then closed_fds,
  // then the chdir. Relative output paths are therefore opened from this process's directory.
  for (auto [ours, theirs] : options.pass_fds) posix_spawn_file_actions_adddup2(&setup.actions, ours, theirs);
  for (int fd : options.closed_fds) posix_spawn_file_actions_addclose(&setup.actions, fd);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd.c_str());

  std::vector<char*> argv;
  // The const_cast only fits the char* signature. The strings stay owned by options and
  // env_strings, both alive through the spawn.
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = build_environment(options);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0] and returns an error number rather than setting errno,
  // so rc is what goes to errno_text.
  int rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), envp.data());
  if (stdin_pipe[0] >= 0) ::close(stdin_pipe[0]);
  if (rc != 0) {
    if (stdin_pipe[1] >= 0) ::close(stdin_pipe[1]);
    return std::unexpected(errno_text("spawn " + options.argv[0], rc));
  }

  Process process;
  process.pid_ = pid;
  process.stdin_fd_ = stdin_pipe[1];
  // pidfd_open may give -1, in which case wait sleeps in 5 ms steps instead of polling.
  process.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // Kept so stdout_text and stderr_text know which files to read.
  process.options_ = options;
  return process;
}

// The moved-from object is left with pid and descriptors at -1, so its destructor neither stops a
// child nor closes anything.
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      options_(std::move(other.options_)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // What this object held is released first, stopping a child that is still running, before the
    // other's handles are taken over.
    release();
    pid_ = std::exchange(other.pid_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    options_ = std::move(other.options_);
  }
  return *this;
}

Process::~Process() { release(); }

void Process::release() {
  // A child with no recorded status is stopped before the handles go, so a destroyed Process does
  // not leave it running.
  if (pid_ > 0 && !status_) stop();
  close_stdin();
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -1;
}

// Loops because write may accept only part of the text. EINTR retries. Once the child has gone,
// write fails with EPIPE (SIGPIPE is ignored) and false is returned.
bool Process::write_stdin(std::string_view text) {
  while (!text.empty()) {
    if (stdin_fd_ < 0) return false;
    ssize_t n = ::write(stdin_fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Process::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

// Once a status is known it is returned at once. With no child, the current status is returned,
// possibly none.
std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (status_ || pid_ <= 0) return status_;
  // The timeout passes through scaled, so the real bound may differ from the number given.
  const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
  while (true) {
    // Look without reaping: while the leader is a zombie its id cannot be
    // reused, so the group can be cleared safely before it is reaped.
    siginfo_t info{};
    int r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r == 0 && info.si_pid == pid_) {
      ::kill(-pid_, SIGKILL);  // whatever it left behind in its group
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = exit_code(status);
      return status_;
    }
    if (r < 0 && errno != EINTR) {
      status_ = -1;  // not our child any more; nothing to wait for
      return status_;
    }
    // The time left is recomputed on each pass. The pidfd turns readable when the child exits, so
    // poll wakes then rather than at the deadline.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
  }
}

// The negative pid sends to the whole group. Nothing is sent once a status is known.
void Process::signal(int signal) const {
  if (pid_ > 0 && !status_) ::kill(-pid_, signal);
}

// SIGTERM first, then SIGKILL if the group has not ended within grace, then up to 10 s more. A
// child already waited for is left alone.
void Process::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  if (!status_) {
    signal(SIGTERM);
    if (!wait(grace)) {
      signal(SIGKILL);
      wait(std::chrono::seconds(10));
    }
  }
}

// Empty when the stream went to /dev/null, because read_file gives "" for an empty path.
std::string Process::stdout_text() const { return read_file(options_.stdout_path); }
std::string Process::stderr_text() const { return read_file(options_.stderr_path); }

}  // namespace tarvox::testing
