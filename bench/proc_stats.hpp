// proc_stats.hpp: what /proc says a process costs: wake-ups (context
// switches, voluntary and not, summed over its threads), CPU time and
// resident memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvox::bench {

struct ProcSample {
  // Per thread ("name/tid"): voluntary + involuntary context switches.
  std::map<std::string, long> switches;
  // Per thread: nanoseconds on a CPU (schedstat, finer than clock ticks).
  std::map<std::string, std::uint64_t> cpu_ns;
  // utime + stime of the whole process in clock ticks (exited threads too).
  long ticks = 0;
};

ProcSample sample(pid_t pid);

struct IdleCost {
  double seconds = 0;
  long wakeups = 0;  // context switches of the threads alive at both samples
  double wakeups_per_s = 0;
  double cpu_percent = 0;       // of one core, from schedstat
  double tick_cpu_percent = 0;  // the same from utime+stime (10 ms resolution)
  std::map<std::string, long> per_thread;
};

IdleCost idle_cost(const ProcSample& before, const ProcSample& after, double seconds);

// Times each process was scheduled in, summed over its threads (schedstat).
long scheduled_count(pid_t pid);

// Watches processes for `seconds`, sampling every `period_ms`, and counts
// their wake-ups: a sample in which a process ran after a sample in which
// it did not. The bursts of one cause (a timer tick and the replies it
// waits for) count once; a thread that wakes on its own every few
// milliseconds counts at every wake.
std::vector<long> count_wakeups(const std::vector<pid_t>& pids, double seconds, int period_ms = 5);

// VmRSS (or another "kB" line of /proc/<pid>/status); -1 when unreadable.
long status_kb(pid_t pid, const std::string& key = "VmRSS");

}  // namespace tarvox::bench
