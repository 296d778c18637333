// proc_stats.cpp: reading /proc/<pid>/task/*/{status,schedstat,comm} and stat.
#include "proc_stats.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tarvox::bench {

namespace {
// Returns an empty string when the file cannot be opened or is empty, so callers get an empty
// name, or a value parsed as 0.
std::string first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}
}  // namespace

ProcSample sample(pid_t pid) {
  ProcSample out;
  const std::filesystem::path proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  // With the error_code overload a process that has gone away gives an empty loop, and the sample
  // is all zeros instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator(proc / "task", ec)) {
    // The key pairs the name with the thread id, for example "worker/1234", so that threads
    // sharing a name stay apart and each thread matches itself across two samples.
    const std::string key = first_line(task.path() / "comm") + "/" + task.path().filename().string();
    long total = 0;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.find("ctxt_switches:") != std::string::npos) total += std::stol(line.substr(line.find(':') + 1));
    out.switches[key] = total;
    std::istringstream schedstat(first_line(task.path() / "schedstat"));
    std::uint64_t ns = 0;
    schedstat >> ns;
    out.cpu_ns[key] = ns;
  }
  // Fields 14 and 15 of stat, counted after the parenthesised name.
  const std::string stat = first_line(proc / "stat");
  // The name in parentheses may itself contain spaces or ')', so the last ')' is searched for.
  // Skipping ") " makes the first token field 3, which is why the loop counts from 3. Without a
  // ')', ticks stays 0.
  if (auto close = stat.rfind(')'); close != std::string::npos) {
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) stime = std::stol(field);
    }
    out.ticks = utime + stime;
  }
  return out;
}

IdleCost idle_cost(const ProcSample& before, const ProcSample& after, double seconds) {
  IdleCost cost;
  cost.seconds = seconds;
  std::uint64_t ns = 0;
  // Threads present only in `after` count from zero; threads present only in `before` have exited
  // and are left out.
  for (const auto& [thread, count] : after.switches) {
    auto was = before.switches.find(thread);
    const long delta = count - (was == before.switches.end() ? 0 : was->second);
    cost.per_thread[thread] = delta;
    cost.wakeups += delta;
  }
  for (const auto& [thread, spent] : after.cpu_ns) {
    auto was = before.cpu_ns.find(thread);
    ns += spent - (was == before.cpu_ns.end() ? 0 : was->second);
  }
  cost.wakeups_per_s = static_cast<double>(cost.wakeups) / seconds;
  // For example, 50,000,000 ns over 10 s gives 0.05 s per second, which is 0.5 % of one core.
  cost.cpu_percent = static_cast<double>(ns) / 1e9 / seconds * 100.0;
  // Clock ticks are divided by ticks per second; for example, 30 ticks at 100 per second over 10 s
  // gives 3 %.
  cost.tick_cpu_percent =
      static_cast<double>(after.ticks - before.ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds * 100.0;
  return cost;
}

long scheduled_count(pid_t pid) {
  long total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream schedstat(first_line(task.path() / "schedstat"));
    std::uint64_t on_cpu = 0, waiting = 0;
    long slices = 0;
    // The third schedstat field is the number of times the thread was scheduled in; the first two
    // are read only to get past them.
    schedstat >> on_cpu >> waiting >> slices;
    total += slices;
  }
  return total;
}

std::vector<long> count_wakeups(const std::vector<pid_t>& pids, double seconds, int period_ms) {
  std::vector<long> wakeups(pids.size(), 0), last(pids.size(), 0);
  std::vector<bool> was_running(pids.size(), false);
  // A baseline is taken first, so the first period compares against a real count and not against
  // zero.
  for (std::size_t i = 0; i < pids.size(); ++i) last[i] = scheduled_count(pids[i]);
  const auto period = std::chrono::milliseconds(period_ms);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto next = std::chrono::steady_clock::now() + period;
  while (next < end) {
    // Sleeping to an absolute time point keeps the periods from drifting with the sampling work.
    std::this_thread::sleep_until(next);
    next += period;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      const long now = scheduled_count(pids[i]);
      const bool running = now != last[i];
      // A process counts once per run of consecutive busy periods; for example, busy in periods 2,
      // 3 and 4 and again in 7 gives 2.
      if (running && !was_running[i]) ++wakeups[i];
      was_running[i] = running;
      last[i] = now;
    }
  }
  return wakeups;
}

long status_kb(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

}  // namespace tarvox::bench
