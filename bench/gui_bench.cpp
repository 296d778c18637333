// gui_bench.cpp: the running program as a user's machine sees it, in a
// private Xvfb + openbox: how soon the first frame is drawn after the process
// starts, its resident memory, whether an idle program wakes its threads, and
// that no OpenGL library is loaded. Prints figures; never fails a build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_run.hpp"
#include "proc_stats.hpp"
#include "support/files.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"

namespace tt = tarvox::testing;
using tarvox::bench::line_time_ms;
using tarvox::bench::line_with;
using tarvox::bench::start_app;
using tarvox::bench::status_kb;
using tarvox::bench::wall_ms;
using namespace std::chrono_literals;

namespace {

// The marker line the program prints once its first frame is drawn; its timestamp, not the moment
// this program notices it, is the figure reported.
constexpr auto kFirstFrame = "First frame drawn";
// An odd number of runs, so the median at index size / 2 (index 3 of 7) is the true middle value.
constexpr int kStartRuns = 7;
constexpr auto kIdleWindow = 5s;

// Runs xdotool in the session with the given arguments; true only if it exits with status 0 within
// 10 s.
bool xdotool(const tt::XSession& session, std::vector<std::string> args) {
  tt::SpawnOptions options;
  options.argv = {"xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return session.spawn(std::move(options)).wait(10s) == 0;
}

// Counts overlapping matches, since each search resumes one character after the previous hit: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Per-thread context switches over the idle window: a thread absent from the first sample counts
// from 0, and a thread gone by the second sample is not printed.
void report_idle(pid_t pid, const char* what) {
  const auto before = tarvox::bench::sample(pid).switches;
  std::this_thread::sleep_for(kIdleWindow);
  const auto after = tarvox::bench::sample(pid).switches;
  std::printf("  context switches over %lld s while idle (%s):\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kIdleWindow).count()), what);
  for (const auto& [thread, count] : after) {
    const auto was = before.find(thread);
    std::printf("    %-28s %ld\n", thread.c_str(), count - (was == before.end() ? 0 : was->second));
  }
}

}  // namespace

int main() {
  tt::XSession session;
  std::printf("GUI benchmark (display %s, load average %s)\n", session.display().c_str(),
              tt::read_file("/proc/loadavg").substr(0, 14).c_str());

  // Warm-up: the first start in a session also pays for the server's caches.
  {
    // The warm-up run is neither timed nor checked; a missing first frame here only costs the 30 s
    // wait.
    auto warm = start_app(session, "warm");
    tt::wait_until([&] { return warm.stdout_text().find(kFirstFrame) != std::string::npos; }, 30s);
    warm.stop();
  }

  std::vector<double> first_frames, logging_ready;
  for (int run = 0; run < kStartRuns; ++run) {
    // Taken before the spawn, so each figure includes starting the process.
    const double started = wall_ms();
    auto app = start_app(session, "start" + std::to_string(run));
    // A run without a first frame ends the benchmark with status 1 and prints that run's output.
    if (!tt::wait_until([&] { return app.stdout_text().find(kFirstFrame) != std::string::npos; }, 30s)) {
      std::printf("  run %d: no first frame\n%s\n", run, app.stdout_text().c_str());
      return 1;
    }
    auto line = line_with(app.stdout_text(), kFirstFrame);
    auto drawn = line ? line_time_ms(*line) : std::nullopt;
    // A run whose marker line yields no timestamp is dropped, so the figures can cover fewer than
    // kStartRuns runs; hence the run count is printed.
    if (drawn) first_frames.push_back(*drawn - started);
    auto first_line = line_with(app.stdout_text(), "Tracing initialized");
    if (auto ready = first_line ? line_time_ms(*first_line) : std::nullopt) logging_ready.push_back(*ready - started);
    app.stop();
  }
  std::sort(first_frames.begin(), first_frames.end());
  std::sort(logging_ready.begin(), logging_ready.end());
  // With an even count, size / 2 picks the upper of the two middle values.
  if (!logging_ready.empty())
    std::printf("first log line (logging set up, before run) after process start: median %.1f ms\n",
                logging_ready[logging_ready.size() / 2]);
  if (!first_frames.empty())
    std::printf("first frame after process start (%zu runs): min %.1f ms, median %.1f ms, max %.1f ms (goal <= 150)\n",
                first_frames.size(), first_frames.front(), first_frames[first_frames.size() / 2], first_frames.back());

  // One long run: three game windows, memory, idle wake-ups, libraries.
  std::vector<tt::FakeClient> games;
  for (const char* title : {"Warrior Ana", "Mage Bo", "Cleric Cy"})
    games.push_back(session.start_client(TT_GAME_CLIENT, {"--title", title}));
  auto app = start_app(session, "long");
  tt::wait_until([&] { return app.stdout_text().find(kFirstFrame) != std::string::npos; }, 30s);
  const pid_t pid = app.pid();
  // Once the bar is 130 px wide, all three game windows have become tabs; the result of the wait
  // is not checked.
  tt::wait_until(
      [&] {
        auto window = session.find_window_by_pid(static_cast<std::uint32_t>(pid));
        auto geometry = window ? session.window_geometry(*window) : std::nullopt;
        return geometry && geometry->width == 130;  // 3 tabs: 129.5
      },
      30s);
  // Lets the program settle after the resize before memory is read.
  std::this_thread::sleep_for(1s);
  std::printf("resident memory with 3 tabs: %ld kB (peak %ld kB, goal <= 20480 kB)\n", status_kb(pid, "VmRSS"),
              status_kb(pid, "VmHWM"));
  report_idle(pid, "after start");

  // Hover a tab (a tooltip shows), then leave the program alone again.
  xdotool(session, {"mousemove", "117", "117"});
  std::this_thread::sleep_for(1s);
  report_idle(pid, "pointer resting on a tab");
  std::printf(
      "  (the title poller's 2.5 s tick runs on tarvox-tabs-rt; the GUI threads are tarvox-tabs and "
      "tarvox-tabs-ui)\n");

  // Mapped files are searched by substring; the dot in "libEGL." keeps it from matching longer
  // names that merely start with libEGL.
  const std::string maps = tt::read_file("/proc/" + std::to_string(pid) + "/maps");
  bool gl = false;
  for (const char* library : {"libGL", "libEGL.", "libGLX", "libvulkan", "_dri.so", "libLLVM"})
    if (maps.find(library) != std::string::npos) {
      std::printf("  loaded: %s\n", library);
      gl = true;
    }
  std::printf("OpenGL, EGL, Vulkan or Mesa drivers loaded: %s\n", gl ? "yes" : "no");
  app.stop();
  // Quitting and clearing the games leaves only the seven new clients for the next phase.
  for (auto& game : games) game.quit();
  games.clear();

  // Names in other scripts, each tooltip shown once, then the panel open:
  // the fonts have grown by every character, CJK from an installed font.
  const char* names[] = {"Имя", "Ελένη", "Łucja Żółć", "שלום", "سلام محمد", "李小龍", "Ёжик"};
  for (const char* name : names)
    games.push_back(session.start_client(TT_GAME_CLIENT, {"--title", std::string("Tarvox - ") + name + " (Aurora)"}));
  auto scripts = start_app(session, "scripts");
  const pid_t scripts_pid = scripts.pid();
  // Kept outside the wait so the window found last can be measured again below.
  std::optional<xcb_window_t> bar;
  tt::wait_until(
      [&] {
        bar = session.find_window_by_pid(static_cast<std::uint32_t>(scripts_pid));
        auto geometry = bar ? session.window_geometry(*bar) : std::nullopt;
        return geometry && geometry->width == 270;  // 7 tabs: 269.5
      },
      30s);
  const auto geometry = bar ? session.window_geometry(*bar) : std::nullopt;
  // Without a geometry the tabs cannot be hovered, so this phase ends the run with status 1.
  if (!geometry) {
    std::printf("  names in other scripts: no bar\n");
    return 1;
  }
  const auto at = [](int v) { return std::to_string(v); };
  for (int i = 0; i < 7; ++i) {
    // Hovers the middle of each 35 px tab in turn, 17 px in from its left and top edges: for i = 2
    // that is x + 87.
    xdotool(session, {"mousemove", at(geometry->x + 35 * i + 17), at(geometry->y + 17)});
    std::this_thread::sleep_for(200ms);
  }
  // The gear is taken to sit 12 px in from the bar's right edge; pressing and releasing in two
  // commands makes a full click.
  const int gear_x = geometry->x + static_cast<int>(geometry->width) - 12;
  xdotool(session, {"mousemove", at(gear_x), at(geometry->y + 17), "mousedown", "1"});
  xdotool(session, {"mouseup", "1"});
  // Moves the pointer well off the 270 px bar so that no tooltip stays open while memory and idle
  // switches are measured.
  xdotool(session, {"mousemove", at(geometry->x + 600), at(geometry->y + 600)});
  // The panel counts as open once the window grows taller than 300 px.
  tt::wait_until(
      [&] {
        auto g = session.window_geometry(*bar);
        return g && g->height > 300;
      },
      30s);
  std::this_thread::sleep_for(1s);
  std::printf(
      "resident memory with 7 names in other scripts and the panel open: %ld kB (peak %ld kB, goal <= "
      "20480 kB); font atlas builds: %zu\n",
      status_kb(scripts_pid, "VmRSS"), status_kb(scripts_pid, "VmHWM"),
      1 + occurrences(scripts.stdout_text(), "Font atlas rebuilt"));
  report_idle(scripts_pid, "panel open, names in other scripts");
  scripts.stop();
  return 0;
}
