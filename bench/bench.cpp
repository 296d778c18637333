// bench.cpp: the whole program measured against the physical limit and the
// alternatives a user has, side by side in one run on private Xvfb + openbox
// sessions. Prints one markdown table (medians of many samples) and writes
// the raw samples and a latency plot to the output folder.
//
//   tt_bench [OUTPUT_DIR]      (make bench)
//
// How each figure is taken:
// - hotkey to activation: from the XTEST press of the key (alt+shift+1, after
//   the two modifiers in the same flush) to the PropertyNotify of the root's
//   _NET_ACTIVE_WINDOW, both stamped by one watching thread's clock. The
//   switchers take turns in rounds, so the machine's noise falls on all. The
//   limit runs twice: alone, and with our program running beside it (its
//   grab refused), which shows what our reaction to a switch costs the
//   window manager.
// - window to tab: from the CreateNotify of a fake client's window (created,
//   described and mapped in one flush, so it stands for the map request) to
//   the ConfigureNotify of our window at the width for one tab more; the same
//   for the limit, limit_resizer.cpp, which only follows the client list.
// - idle cost, of processes left alone for 60 s together: wake-ups are
//   samples (every 5 ms, of schedstat) in which a process ran after one in
//   which it did not, so a timer tick with the X replies it waits for counts
//   once; context switches (voluntary and not, all threads) and CPU time
//   (schedstat) are given as well.
// - listing: find_tab_instances called in this process; its time, and how
//   often it stopped to wait for the server (client_waits.hpp); beside it,
//   the time of the same requests sent in one batch by a bare xcb client.
//   The waits of show_window the same way.
// - start-up: process start to the "First frame drawn" log line (wall
//   clock), and to the ConfigureNotify (or CreateNotify) of our window at
//   the width of eight tabs.
#include <fmt/format.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_run.hpp"
#include "client_waits.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/property.hpp"
#include "platform/x11/reply.hpp"
#include "proc_stats.hpp"
#include "support/files.hpp"
#include "support/wait.hpp"
#include "support/x_lookups.hpp"
#include "support/x_session.hpp"
#include "system/linux.hpp"
#include "views/sizing.hpp"
#include "x_watch.hpp"

namespace tt = tarvox::testing;
using tarvox::bench::line_time_ms;
using tarvox::bench::line_with;
using tarvox::bench::start_app;
using tarvox::bench::wall_ms;
namespace tb = tarvox::bench;
using namespace std::chrono_literals;
using tb::Clock;

namespace {

constexpr int kGameClients = 8;
// Switchers take turns, the order reversed every round, and each round gives
// a ratio of its own: the machine's drift falls on both sides of each one.
constexpr int kSwitchRounds = 8;
constexpr int kPressesPerRound = 15;  // 120 measured presses per switcher
// A full cycle first: a switcher then always activates the window it
// activated longest ago, the bottom-most one, which costs the window manager
// the same whoever switches (raising a window from lower down costs more).
constexpr int kWarmPresses = kGameClients;
constexpr auto kPressPeriod = 200ms;  // more than the hotkey thread's 150 ms repeat guard
constexpr int kHoldPresses = 30;
constexpr int kWindowRounds = 6;
constexpr int kWindowsPerRound = 8;
constexpr auto kIdleWindow = 60s;
constexpr int kStartRuns = 9;
const std::vector<int> kListingSizes = {10, 100, 500};
const std::vector<std::string> kNames = {"Ana", "Bo", "Cy", "Dax", "Eve", "Fio", "Gus", "Hal"};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Stats {
  std::vector<double> sorted;
  explicit Stats(std::vector<double> samples) : sorted(std::move(samples)) { std::ranges::sort(sorted); }
  bool empty() const { return sorted.empty(); }
  double at(double q) const {
    if (sorted.empty()) return NAN;
    const auto i = static_cast<std::size_t>(std::lround(q * static_cast<double>(sorted.size() - 1)));
    return sorted[i];
  }
  double median() const { return at(0.5); }
  std::string summary(const char* unit = "ms") const {
    if (sorted.empty()) return "no samples";
    return fmt::format("n={} min {:.3f} p10 {:.3f} median {:.3f} p90 {:.3f} max {:.3f} {}", sorted.size(),
                       sorted.front(), at(0.1), median(), at(0.9), sorted.back(), unit);
  }
};

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++n;
  return n;
}

std::uint16_t bar_pixels(std::size_t tabs) {
  return static_cast<std::uint16_t>(std::lround(tarvox::bar_width_for(tabs)));
}

// Our bar's client window, once it is listed at the width of `tabs` tabs and
// the three hotkeys are registered.
std::optional<xcb_window_t> wait_app_ready(const tt::XSession& session, tt::Process& app, std::size_t tabs) {
  std::optional<xcb_window_t> bar;
  const bool ready = tt::wait_until(
      [&] {
        if (count_of(app.stdout_text(), "Registered hotkey") < 3) return false;
        bar = session.find_window_by_pid(static_cast<std::uint32_t>(app.pid()));
        auto geometry = bar ? session.window_geometry(*bar) : std::nullopt;
        return geometry && geometry->width == bar_pixels(tabs);
      },
      30s);
  if (!ready) return std::nullopt;
  return bar;
}

// XTEST key presses on a connection of their own.
class Keyboard {
 public:
  explicit Keyboard(const std::string& display) : conn_(connect(display)) {
    xcb_key_symbols_t* keysyms = xcb_key_symbols_alloc(conn_.get());
    auto code = [&](std::uint32_t keysym) {
      tarvox::x11::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(keysyms, keysym));
      return codes ? codes.get()[0] : xcb_keycode_t{0};
    };
    alt_ = code(0xffe9);    // Alt_L
    shift_ = code(0xffe1);  // Shift_L
    one_ = code(0x31);
    xcb_key_symbols_free(keysyms);
  }
  // Alt, Shift and 1 down, in one flush.
  void press() const {
    for (auto key : {alt_, shift_, one_}) fake(XCB_KEY_PRESS, key);
    conn_.flush();
  }
  void release() const {
    for (auto key : {one_, shift_, alt_}) fake(XCB_KEY_RELEASE, key);
    conn_.flush();
  }

 private:
  static tarvox::x11::Connection connect(const std::string& display) {
    auto conn = tarvox::x11::Connection::connect(display.c_str());
    if (!conn) throw std::runtime_error("keyboard: " + conn.error());
    return std::move(*conn);
  }
  void fake(std::uint8_t type, xcb_keycode_t key) const {
    xcb_test_fake_input(conn_.get(), type, key, XCB_CURRENT_TIME, conn_.root(), 0, 0, 0);
  }
  tarvox::x11::Connection conn_;
  xcb_keycode_t alt_ = 0, shift_ = 0, one_ = 0;
};

// Sets variables of this process for a scope; the old values come back after.
class EnvGuard {
 public:
  explicit EnvGuard(std::vector<std::pair<std::string, std::string>> vars) {
    for (auto& [name, value] : vars) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct Row {
  std::string metric, ours, reference, ratio, target;
  bool met = false;
  bool judged = true;
};

std::string fixed(double v, int digits = 2) { return std::isnan(v) ? "—" : fmt::format("{:.{}f}", v, digits); }

// ---------------------------------------------------------------- listing

// The floor of a listing: the requests an unchanged desktop's listing makes
// (the active window, the client list, every client's pid and every game
// window's title), sent in one batch by a bare xcb client that only reads the
// replies.
class BareListing {
 public:
  BareListing(const std::string& display, const std::vector<std::uint32_t>& game_pids)
      : conn_(tarvox::x11::Connection::connect(display.c_str())) {
    if (!conn_) return;
    xcb_connection_t* c = conn_->get();
    active_ = tt::intern_atom(c, "_NET_ACTIVE_WINDOW");
    stacking_ = tt::intern_atom(c, "_NET_CLIENT_LIST_STACKING");
    pid_ = tt::intern_atom(c, "_NET_WM_PID");
    name_ = tt::intern_atom(c, "_NET_WM_NAME");
    clients_ = tt::get_window_list(c, conn_->root(), stacking_);
    for (const xcb_window_t window : clients_) {
      const auto pid = tarvox::x11::first_item32(read(get(window, pid_, XCB_ATOM_CARDINAL)).get());
      game_.push_back(pid && std::find(game_pids.begin(), game_pids.end(), *pid) != game_pids.end());
    }
  }

  // Milliseconds for one batch; NaN without a connection.
  double once() {
    if (!conn_) return NAN;
    const auto t0 = Clock::now();
    cookies_.clear();
    cookies_.push_back(get(conn_->root(), active_, XCB_ATOM_WINDOW));
    cookies_.push_back(get(conn_->root(), stacking_, XCB_ATOM_WINDOW));
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      cookies_.push_back(get(clients_[i], pid_, XCB_ATOM_CARDINAL));
      if (game_[i]) cookies_.push_back(get(clients_[i], name_, XCB_GET_PROPERTY_TYPE_ANY));
    }
    for (auto cookie : cookies_) (void)read(cookie);
    return ms(Clock::now() - t0);
  }

 private:
  xcb_get_property_cookie_t get(xcb_window_t w, xcb_atom_t a, xcb_atom_t type) {
    return xcb_get_property(conn_->get(), 0, w, a, type, 0, 1024);
  }
  tarvox::x11::Reply<xcb_get_property_reply_t> read(xcb_get_property_cookie_t cookie) {
    return tarvox::x11::Reply<xcb_get_property_reply_t>(xcb_get_property_reply(conn_->get(), cookie, nullptr));
  }

  std::expected<tarvox::x11::Connection, std::string> conn_;
  xcb_atom_t active_ = XCB_ATOM_NONE, stacking_ = XCB_ATOM_NONE, pid_ = XCB_ATOM_NONE, name_ = XCB_ATOM_NONE;
  std::vector<xcb_window_t> clients_;
  std::vector<bool> game_;
  std::vector<xcb_get_property_cookie_t> cookies_;
};

// ---------------------------------------------------------------- hotkeys

// The activation request a pager sends, from a connection of the bench's own:
// the floor of a switch, the window manager's and the server's work alone.
class Activator {
 public:
  explicit Activator(const std::string& display) : conn_(connect(display)) {
    active_ = tt::intern_atom(conn_.get(), "_NET_ACTIVE_WINDOW");
  }
  void activate(xcb_window_t window) const {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active_;
    message.data.data32[0] = 2;  // source: a pager
    xcb_send_event(conn_.get(), 0, conn_.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    conn_.flush();
  }

 private:
  static tarvox::x11::Connection connect(const std::string& display) {
    auto conn = tarvox::x11::Connection::connect(display.c_str());
    if (!conn) throw std::runtime_error("activator: " + conn.error());
    return std::move(*conn);
  }
  tarvox::x11::Connection conn_;
  xcb_atom_t active_ = XCB_ATOM_NONE;
};

// Two busy loops per core, as games keep a player's machine: for the time
// the value lives, and never longer than this program, however it ends.
class BusyLoops {
 public:
  BusyLoops() {
    const pid_t parent = getpid();
    const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        // Only what is safe after a fork in a program with threads.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        std::atomic<unsigned long> spin{0};
        for (;;) spin.fetch_add(1, std::memory_order_relaxed);
      }
      if (pid > 0) loops_.push_back(pid);
    }
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;
  ~BusyLoops() {
    for (const pid_t pid : loops_) kill(pid, SIGKILL);
    for (const pid_t pid : loops_) waitpid(pid, nullptr, 0);
  }
  std::size_t size() const { return loops_.size(); }

 private:
  std::vector<pid_t> loops_;
};

struct Switcher {
  std::string name;
  // Ready to take presses, or none; the floor has no process.
  std::function<std::vector<tt::Process>()> start;
  // Instead of the key: what the bench does for a press itself (the floor).
  std::function<void()> trigger;
};

// One switcher's latencies, round by round.
struct SwitchSamples {
  std::vector<std::vector<double>> rounds;
  int missed = 0;
  std::vector<double> all() const {
    std::vector<double> out;
    for (const auto& r : rounds) out.insert(out.end(), r.begin(), r.end());
    return out;
  }
};

void press_series(const tb::XWatch& watch, const std::function<void()>& press, const std::function<void()>& release,
                  xcb_atom_t active_atom, int presses, std::vector<double>* out, int* missed) {
  for (int i = 0; i < presses; ++i) {
    const std::size_t from = watch.mark();
    const auto pressed = Clock::now();
    press();
    auto changed = watch.wait_for(
        from,
        [&](const tb::XEvent& e) {
          return e.type == XCB_PROPERTY_NOTIFY && e.window == watch.root() && e.atom == active_atom;
        },
        2s);
    release();
    if (out != nullptr) {
      if (changed)
        out->push_back(ms(changed->at - pressed));
      else
        ++*missed;
    }
    std::this_thread::sleep_until(pressed + kPressPeriod);
  }
}

std::vector<SwitchSamples> measure_hotkeys(const tt::XSession& session, const tb::XWatch& watch,
                                           std::vector<Switcher>& switchers) {
  Keyboard keyboard(session.display());
  const xcb_atom_t active_atom = watch.atom("_NET_ACTIVE_WINDOW");
  std::vector<SwitchSamples> results(switchers.size());
  for (int round = 0; round < kSwitchRounds; ++round) {
    for (std::size_t k = 0; k < switchers.size(); ++k) {
      const std::size_t s = round % 2 == 0 ? k : switchers.size() - 1 - k;
      auto& samples = results[s].rounds.emplace_back();
      std::vector<tt::Process> processes;
      if (switchers[s].start) {
        processes = switchers[s].start();
        if (processes.empty()) {
          std::printf("  %s did not start\n", switchers[s].name.c_str());
          results[s].missed += kPressesPerRound;
          continue;
        }
      }
      std::function<void()> press = [&] { keyboard.press(); };
      std::function<void()> release = [&] { keyboard.release(); };
      if (switchers[s].trigger) {
        press = switchers[s].trigger;
        release = [] {};
      }
      press_series(watch, press, release, active_atom, kWarmPresses, nullptr, nullptr);
      press_series(watch, press, release, active_atom, kPressesPerRound, &samples, &results[s].missed);
      for (auto& p : processes) p.stop();
    }
  }
  return results;
}

// The ratio a / b of each round's medians, and their median and range.
struct RoundRatios {
  std::vector<double> ratios;
  double median() const { return Stats(ratios).median(); }
  std::string text() const {
    if (ratios.empty()) return "—";
    Stats stats(ratios);
    return fmt::format("{:.2f} × ({:.2f}–{:.2f}, {} rounds)", stats.median(), stats.sorted.front(), stats.sorted.back(),
                       stats.sorted.size());
  }
};

RoundRatios round_ratios(const SwitchSamples& a, const SwitchSamples& b) {
  RoundRatios out;
  for (std::size_t r = 0; r < std::min(a.rounds.size(), b.rounds.size()); ++r)
    if (!a.rounds[r].empty() && !b.rounds[r].empty())
      out.ratios.push_back(Stats(a.rounds[r]).median() / Stats(b.rounds[r]).median());
  return out;
}

// ---------------------------------------------------------------- output

void write_samples(const std::filesystem::path& path, const std::vector<double>& samples) {
  std::ofstream out(path);
  Stats stats(samples);
  for (std::size_t i = 0; i < stats.sorted.size(); ++i)
    out << fmt::format("{:.4f} {:.4f}\n", stats.sorted[i],
                       static_cast<double>(i + 1) / static_cast<double>(stats.sorted.size()));
}

void plot(const std::filesystem::path& dir) {
  const auto script = dir / "latency.gp";
  std::ofstream(script) << R"(set terminal pngcairo size 900,520 font "DejaVu Sans,10"
set output 'latency.png'
set title 'Latency distributions (cumulative), one run'
set xlabel 'milliseconds (log scale)'
set ylabel 'fraction of samples'
set logscale x
set grid
set key bottom right
plot 'switch_limit.dat' using 1:2 with steps lw 2 title 'hotkey to activation: limit', \
     'switch_ours.dat' using 1:2 with steps lw 2 title 'hotkey to activation: ours', \
     'switch_floor.dat' using 1:2 with steps lw 2 title 'hotkey to activation: floor (no key)', \
     'switch_limit_loaded.dat' using 1:2 with steps lw 2 dt 2 title 'hotkey to activation, loaded: limit', \
     'switch_ours_loaded.dat' using 1:2 with steps lw 2 dt 2 title 'hotkey to activation, loaded: ours', \
     'switch_scripted.dat' using 1:2 with steps lw 2 title 'hotkey to activation: xbindkeys + wmctrl', \
     'window_to_tab.dat' using 1:2 with steps lw 2 title 'new window to its tab: ours', \
     'window_to_tab_limit.dat' using 1:2 with steps lw 2 title 'new window to its tab: limit'
)";
  tt::SpawnOptions options;
  options.argv = {"gnuplot", script.filename().string()};
  options.cwd = dir;
  options.stderr_path = dir / "gnuplot.err";
  auto gnuplot = tt::Process::spawn(options);
  if (!gnuplot || gnuplot->wait(30s) != 0)
    std::printf("gnuplot failed: %s\n", tt::read_file(dir / "gnuplot.err").c_str());
}

std::string table(const std::vector<Row>& rows) {
  std::string out = "| metric | ours | reference | ratio | target | |\n|---|---|---|---|---|---|\n";
  for (const auto& r : rows)
    out += fmt::format("| {} | {} | {} | {} | {} | {} |\n", r.metric, r.ours, r.reference, r.ratio, r.target,
                       r.judged ? (r.met ? "met" : "**missed**") : "");
  return out;
}

// TT_BENCH_ONLY=hotkeys,idle (say) runs only those parts: for working on one.
bool wanted(std::string_view part) {
  const char* only = std::getenv("TT_BENCH_ONLY");
  if (only == nullptr || *only == '\0') return true;
  return ("," + std::string(only) + ",").find("," + std::string(part) + ",") != std::string::npos;
}

std::string loadavg() {
  std::string load = tt::read_file("/proc/loadavg");
  auto parts = load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::filesystem::path out_dir = argc > 1 ? argv[1] : "bench-results";
  std::filesystem::create_directories(out_dir);
  std::vector<Row> rows;
  const std::string load_before = loadavg();
  const auto bench_started = Clock::now();

  // ---------------- session B: first frame with no windows, then listing costs
  if (wanted("startup") || wanted("listing")) {
    tt::XSession session;
    std::printf("[start-up] empty desktop on %s\n", session.display().c_str());
    if (wanted("startup")) {
      auto warm = start_app(session, "warm");
      tt::wait_until([&] { return warm.stdout_text().find("First frame drawn") != std::string::npos; }, 30s);
      warm.stop();
      std::vector<double> first_frames;
      for (int run = 0; run < kStartRuns; ++run) {
        const double started = wall_ms();
        auto app = start_app(session, "empty" + std::to_string(run));
        tt::wait_until([&] { return app.stdout_text().find("First frame drawn") != std::string::npos; }, 30s);
        auto line = line_with(app.stdout_text(), "First frame drawn");
        if (auto drawn = line ? line_time_ms(*line) : std::nullopt) first_frames.push_back(*drawn - started);
        app.stop();
      }
      Stats frames(first_frames);
      std::printf("  start to first frame: %s\n", frames.summary().c_str());
      rows.push_back({"start to first frame, empty desktop (ms)", fixed(frames.median(), 1), "", "", "≤ 150",
                      frames.median() <= 150});
    }

    std::printf("[listing] find_tab_instances in this process\n");
    EnvGuard env({{"DISPLAY", session.display()}, {"XDG_DATA_HOME", session.data_home().string()}});
    tarvox::LinuxSystem system;
    long first_call = 0;
    {
      tb::ClientWaits waits;
      (void)system.find_tab_instances();
      first_call = waits.count();
    }
    std::printf("  first call (connecting): %ld waits\n", first_call);

    std::vector<tt::FakeClient> clients;
    int windows = 0;
    double waits_small = NAN;
    for (int size : wanted("listing") ? kListingSizes : std::vector<int>{}) {
      // Half game windows, half other windows, each half from one process.
      const int games = size / 2 - windows / 2;
      clients.push_back(session.start_client(TT_GAME_CLIENT, {"--windows", std::to_string(games)}, 60s));
      clients.push_back(session.start_client(TT_PLAIN_CLIENT, {"--windows", std::to_string(games)}, 60s));
      windows = size;
      tt::wait_until([&] { return session.client_list_stacking().size() == static_cast<std::size_t>(size); }, 60s);
      const std::size_t listed_clients = session.client_list_stacking().size();

      std::vector<std::uint32_t> game_pids;  // the clients come in pairs: game, then plain
      for (std::size_t i = 0; i < clients.size(); i += 2)
        game_pids.push_back(static_cast<std::uint32_t>(clients[i].pid()));
      BareListing bare(session.display(), game_pids);

      // Ours and the bare requests take turns, so the machine's noise falls on both.
      std::vector<double> times, bare_times, waits;
      std::size_t listed = 0;
      const int calls = size >= 500 ? 60 : 200;
      for (int i = 0; i < calls + 5; ++i) {
        const auto t0 = Clock::now();
        auto tabs = system.find_tab_instances();
        const auto t1 = Clock::now();
        listed = tabs.size();
        const double bare_ms = bare.once();
        if (i >= 5) {
          times.push_back(ms(t1 - t0));
          bare_times.push_back(bare_ms);
        }
      }
      for (int i = 0; i < 20; ++i) {
        tb::ClientWaits counted;
        (void)system.find_tab_instances();
        waits.push_back(static_cast<double>(counted.count()));
      }
      // An activation reads the client list before it asks: one wait on an
      // unchanged desktop (the first call here lists the clients).
      std::vector<double> show_waits;
      for (int i = 0; i < 21; ++i) {
        tb::ClientWaits counted;
        system.show_window(game_pids[static_cast<std::size_t>(i) % game_pids.size()]);
        if (i > 0) show_waits.push_back(static_cast<double>(counted.count()));
      }
      Stats time_stats(times), wait_stats(waits);
      const double floor = Stats(bare_times).median();
      std::printf("  %zu client windows, %zu listed as tabs: time %s; waits %s; the same requests bare: %.3f ms\n",
                  listed_clients, listed, time_stats.summary().c_str(), wait_stats.summary("").c_str(), floor);
      if (size == kListingSizes.front()) waits_small = wait_stats.median();
      const bool last = size == kListingSizes.back();
      rows.push_back({fmt::format("find_tab_instances, {} windows: time per call (ms)", size),
                      fixed(time_stats.median(), 3), fixed(floor, 3) + " the same requests, bare xcb",
                      fixed(time_stats.median() / floor) + " ×", last ? "≤ 5 at 500" : "", time_stats.median() <= 5,
                      last});
      rows.push_back(
          {fmt::format("find_tab_instances, {} windows: waits for the server", size),
           fmt::format("{:.0f} (max {:.0f})", wait_stats.median(), wait_stats.sorted.back()),
           size == kListingSizes.front() ? "" : fmt::format("{:.0f} at {}", waits_small, kListingSizes.front()), "",
           "1", wait_stats.sorted.back() <= 1});
      const Stats show_stats(show_waits);
      std::printf("  show_window: waits %s\n", show_stats.summary("").c_str());
      rows.push_back({fmt::format("show_window, {} windows: waits for the server", size),
                      fmt::format("{:.0f} (max {:.0f})", show_stats.median(), show_stats.sorted.back()), "", "", "1",
                      show_stats.sorted.back() <= 1});
    }
  }

  // ---------------- session A: eight game clients
  tt::XSession session(tt::XSession::Options{.screen = "2560x1024x24"});
  std::printf("[session] %s, %d fake game clients\n", session.display().c_str(), kGameClients);
  tb::XWatch watch(session.display());
  std::vector<tt::FakeClient> games;
  for (int i = 0; i < kGameClients; ++i)
    games.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - " + kNames[i]}));

  // Start-up to the first tab with the clients open.
  if (wanted("startup")) {
    std::vector<double> first_tabs, first_frames;
    const std::uint16_t width = bar_pixels(kGameClients);
    for (int run = 0; run < kStartRuns + 1; ++run) {
      watch.follow_new_windows(true);
      const std::size_t from = watch.mark();
      const double wall_started = wall_ms();
      const auto started = Clock::now();
      auto app = start_app(session, "tabs" + std::to_string(run));
      auto shown = watch.wait_for(
          from,
          [&](const tb::XEvent& e) {
            return (e.type == XCB_CONFIGURE_NOTIFY || e.type == XCB_CREATE_NOTIFY) && e.width == width;
          },
          30s);
      tt::wait_until([&] { return app.stdout_text().find("First frame drawn") != std::string::npos; }, 30s);
      watch.follow_new_windows(false);
      auto line = line_with(app.stdout_text(), "First frame drawn");
      auto drawn = line ? line_time_ms(*line) : std::nullopt;
      app.stop();
      if (run == 0) continue;  // warm-up
      if (shown) first_tabs.push_back(ms(shown->at - started));
      if (drawn) first_frames.push_back(*drawn - wall_started);
    }
    Stats tabs(first_tabs), frames(first_frames);
    std::printf("[start-up] with %d clients: first frame %s\n  first tab (bar at %u px): %s\n", kGameClients,
                frames.summary().c_str(), width, tabs.summary().c_str());
    rows.push_back(
        {"start to first tab, 8 clients open (ms)", fixed(tabs.median(), 1), "", "", "≤ 250", tabs.median() <= 250});
  }

  // Hotkey to activation: ours, the limit, the floor and the scripted
  // alternative; then the same with the machine loaded.
  if (wanted("hotkeys")) {
    const auto rc = session.dir() / "xbindkeysrc";
    std::ofstream(rc) << "\"" << TT_NEXT_WINDOW_SCRIPT << "\"\n  Shift+Alt + 1\n";
    // The game window after the active one, so that every press changes it.
    auto next_game = [&]() -> std::size_t {
      const auto active = session.active_window();
      for (std::size_t i = 0; i < games.size(); ++i)
        if (active && games[i].window() == *active) return (i + 1) % games.size();
      return 0;
    };
    auto start_limit = [&]() -> std::optional<tt::Process> {
      tt::SpawnOptions options;
      options.argv = {TT_LIMIT_SWITCHER};
      const std::size_t first = next_game();
      for (std::size_t i = 0; i < games.size(); ++i)
        options.argv.push_back(std::to_string(games[(first + i) % games.size()].window()));
      auto p = session.spawn(options);
      if (!tt::wait_until([&] { return p.stdout_text().find("ready") != std::string::npos; }, 10s)) return std::nullopt;
      return p;
    };
    Activator activator(session.display());
    std::vector<Switcher> switchers;
    switchers.push_back({"ours",
                         [&] {
                           std::vector<tt::Process> out;
                           auto app = start_app(session, "switch");
                           if (wait_app_ready(session, app, kGameClients)) out.push_back(std::move(app));
                           return out;
                         },
                         {}});
    switchers.push_back({"limit",
                         [&] {
                           std::vector<tt::Process> out;
                           if (auto p = start_limit()) out.push_back(std::move(*p));
                           return out;
                         },
                         {}});
    switchers.push_back({"limit_beside_ours",
                         [&] {
                           std::vector<tt::Process> out;
                           auto p = start_limit();
                           if (!p) return out;
                           out.push_back(std::move(*p));
                           auto app = start_app(session, "beside");
                           // Its hotkeys are refused (the limit holds the key); it still follows every switch.
                           const bool up = tt::wait_until(
                               [&] { return count_of(app.stdout_text(), "Failed to register hotkey") >= 1; }, 30s);
                           out.push_back(std::move(app));
                           if (!up) out.clear();
                           return out;
                         },
                         {}});
    switchers.push_back({"floor", {}, [&] { activator.activate(games[next_game()].window()); }});
    if (const auto before = tb::before_binary())
      switchers.push_back({"before",
                           [&, binary = *before] {
                             std::vector<tt::Process> out;
                             auto app = start_app(session, "before", "info,tarvox_tabs::ui=debug", binary);
                             if (wait_app_ready(session, app, kGameClients)) out.push_back(std::move(app));
                             return out;
                           },
                           {}});
    auto scripted = Switcher{"scripted",
                             [&] {
                               std::vector<tt::Process> out;
                               tt::SpawnOptions options;
                               options.argv = {"xbindkeys", "-n", "-f", rc.string()};
                               out.push_back(session.spawn(options));
                               // It says nothing when its grabs are in place: give it a moment.
                               std::this_thread::sleep_for(500ms);
                               return out;
                             },
                             {}};

    // One table of rows for a run of rounds; `target` is the goal of ours / limit.
    auto hotkey_rows = [&](const std::string& label, std::vector<Switcher>& run, double target) {
      std::printf("[hotkeys, %s] %d rounds of %d presses, %lld ms apart, per switcher\n", label.c_str(), kSwitchRounds,
                  kPressesPerRound, static_cast<long long>(kPressPeriod.count()));
      const auto results = measure_hotkeys(session, watch, run);
      auto index = [&](std::string_view name) {
        for (std::size_t i = 0; i < run.size(); ++i)
          if (run[i].name == name) return i;
        return run.size();
      };
      const std::string suffix = label == "quiet" ? "" : "_loaded";
      for (std::size_t s = 0; s < run.size(); ++s) {
        const auto all = results[s].all();
        std::printf("  %-17s %s, missed %d\n    medians by round:", run[s].name.c_str(), Stats(all).summary().c_str(),
                    results[s].missed);
        for (const auto& round : results[s].rounds) std::printf(" %.3f", Stats(round).median());
        std::printf("\n");
        write_samples(out_dir / ("switch_" + run[s].name + suffix + ".dat"), all);
      }
      const auto& ours = results[index("ours")];
      const double ours_ms = Stats(ours.all()).median();
      auto median_of = [&](std::string_view name) { return Stats(results[index(name)].all()).median(); };
      const RoundRatios to_limit = round_ratios(ours, results[index("limit")]);
      const RoundRatios to_beside = round_ratios(ours, results[index("limit_beside_ours")]);
      const RoundRatios to_floor = round_ratios(ours, results[index("floor")]);
      const RoundRatios floor_to_limit = round_ratios(results[index("floor")], results[index("limit")]);
      std::printf("  per round, ours / limit:");
      for (double r : to_limit.ratios) std::printf(" %.2f", r);
      std::printf("\n  per round, floor / limit:");
      for (double r : floor_to_limit.ratios) std::printf(" %.2f", r);
      std::printf("\n");
      const std::string metric = fmt::format("hotkey to activation, {} (ms)", label);
      rows.push_back({metric, fixed(ours_ms, 3), fixed(median_of("limit"), 3) + " limit", to_limit.text(),
                      fmt::format("≤ {:.1f} × limit", target),
                      to_limit.median() <= target && ours.missed == 0 && to_limit.ratios.size() == kSwitchRounds});
      rows.push_back({metric, fixed(ours_ms, 3), fixed(median_of("limit_beside_ours"), 3) + " limit, ours beside",
                      to_beside.text(), "", false, false});
      rows.push_back({metric, fixed(ours_ms, 3),
                      fixed(median_of("floor"), 3) + " floor: the bench's own request, no key (" +
                          fixed(floor_to_limit.median()) + " × limit)",
                      to_floor.text(), "", false, false});
      if (const std::size_t i = index("before"); i < run.size()) {
        const RoundRatios to_before = round_ratios(ours, results[i]);
        rows.push_back({metric, fixed(ours_ms, 3),
                        fixed(median_of("before"), 3) + " the build before (TT_BENCH_BEFORE)", to_before.text(), "",
                        false, false});
      }
      if (const std::size_t i = index("scripted"); i < run.size()) {
        const RoundRatios faster = round_ratios(results[i], ours);
        rows.push_back({metric, fixed(ours_ms, 3), fixed(median_of("scripted"), 3) + " xbindkeys + wmctrl",
                        faster.text() + " faster", "≥ 5 × faster", faster.median() >= 5});
      }
    };

    // Where a switch's time goes, from time stamps with the UI's frame lines
    // on: the key press to the switch request (the hotkey thread's line: our
    // own path), the request to the activation (the window manager's and the
    // server's work), and the request to the bar's next frame (the hold).
    auto hold_rows = [&](const std::string& label) {
      auto app = start_app(session, "hold_" + label, "info,tarvox_tabs::ui=trace");
      if (!wait_app_ready(session, app, kGameClients)) return;
      Keyboard keyboard(session.display());
      const xcb_atom_t active_atom = watch.atom("_NET_ACTIVE_WINDOW");
      const double wall_offset = wall_ms() - ms(Clock::now().time_since_epoch());
      auto wall = [&](Clock::time_point t) { return ms(t.time_since_epoch()) + wall_offset; };
      std::vector<std::pair<double, double>> presses;  // press and activation, wall-clock ms
      for (int i = 0; i < kHoldPresses; ++i) {
        const std::size_t from = watch.mark();
        const auto pressed = Clock::now();
        keyboard.press();
        auto changed = watch.wait_for(
            from, [&](const tb::XEvent& e) { return e.type == XCB_PROPERTY_NOTIFY && e.atom == active_atom; }, 2s);
        keyboard.release();
        presses.emplace_back(wall(pressed), changed ? wall(changed->at) : NAN);
        std::this_thread::sleep_until(pressed + kPressPeriod);
      }
      app.stop();
      // 't' the hotkey thread has the press, 'r' a request, 'f' a frame shown
      std::vector<std::pair<char, double>> marks;
      std::istringstream lines(app.stdout_text());
      for (std::string line; std::getline(lines, line);) {
        const auto at = line_time_ms(line);
        if (at && line.find("Processing hotkey action") != std::string::npos) marks.emplace_back('t', *at);
        if (at && line.find("Switching window focus") != std::string::npos) marks.emplace_back('r', *at);
        if (at && line.find("Frame shown") != std::string::npos) marks.emplace_back('f', *at);
      }
      std::vector<double> own, to_thread, manager, frame;
      for (std::size_t i = 0; i < presses.size(); ++i) {
        const double press = presses[i].first, activation = presses[i].second;
        const double next = i + 1 < presses.size() ? presses[i + 1].first : INFINITY;
        double taken = NAN, request = NAN;
        for (const auto& [kind, at] : marks) {
          if (at < press || at >= next) continue;
          if (kind == 't' && std::isnan(taken)) taken = at;
          if (kind == 'r' && std::isnan(request)) request = at;
          if (kind == 'f' && !std::isnan(request)) {
            frame.push_back(at - request);
            break;
          }
        }
        if (std::isnan(request)) continue;
        own.push_back(request - press);
        if (!std::isnan(taken)) to_thread.push_back(taken - press);
        if (!std::isnan(activation)) manager.push_back(activation - request);
      }
      Stats own_stats(own), thread_stats(to_thread), manager_stats(manager), frame_stats(frame);
      std::printf(
          "[switch, %s] press to the switch request: %s\n  of which press to the hotkey thread: %s\n"
          "  request to the activation: %s\n  request to the bar's frame: %s\n",
          label.c_str(), own_stats.summary().c_str(), thread_stats.summary().c_str(), manager_stats.summary().c_str(),
          frame_stats.summary().c_str());
      rows.push_back({fmt::format("a switch, {}: press to our request; request to the activation (ms)", label),
                      fixed(own_stats.median(), 2), fixed(manager_stats.median(), 2) + " the window manager and server",
                      "", "", false, false});
      rows.push_back({fmt::format("a switch, {}: press to the hotkey thread's line (ms)", label),
                      fixed(thread_stats.median(), 2), "", "", "", false, false});
      rows.push_back({fmt::format("a switch, {}: request to the bar's frame (ms)", label),
                      fixed(frame_stats.median(), 2),
                      fmt::format("p90 {:.2f}, max {:.2f}", frame_stats.at(0.9),
                                  frame_stats.empty() ? NAN : frame_stats.sorted.back()),
                      "", "cap 20 after the message", false, false});
    };

    std::vector<Switcher> quiet = switchers;
    quiet.push_back(scripted);
    hotkey_rows("quiet", quiet, 1.3);
    hold_rows("quiet");
    {
      BusyLoops load;
      std::printf("[load] %zu busy loops\n", load.size());
      hotkey_rows("loaded", switchers, 1.5);
      hold_rows("loaded");
    }
  }

  // Idle cost and memory: ours, tint2 and alttab on the same desktop.
  if (wanted("idle")) {
    std::printf("[idle] ours, tint2 and alttab left alone for %lld s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kIdleWindow).count()));
    auto app = start_app(session, "idle");
    auto bar = wait_app_ready(session, app, kGameClients);
    tt::SpawnOptions tint2_options;
    tint2_options.argv = {"tint2"};
    auto tint2 = session.spawn(tint2_options);
    tt::SpawnOptions alttab_options;
    alttab_options.argv = {"alttab"};
    auto alttab = session.spawn(alttab_options);
    std::this_thread::sleep_for(3s);  // let all three settle

    struct Subject {
      const char* name;
      tt::Process* process;
    };
    std::vector<Subject> subjects = {{"ours", &app}, {"tint2", &tint2}, {"alttab", &alttab}};
    std::vector<long> rss;
    for (auto& s : subjects) rss.push_back(tb::status_kb(s.process->pid()));
    std::vector<tb::ProcSample> before;
    for (auto& s : subjects) before.push_back(tb::sample(s.process->pid()));
    const auto t0 = Clock::now();
    std::vector<pid_t> pids;
    for (auto& sub : subjects) pids.push_back(sub.process->pid());
    const auto wakeups = tb::count_wakeups(pids, std::chrono::duration<double>(kIdleWindow).count());
    std::vector<tb::ProcSample> after;
    for (auto& s : subjects) after.push_back(tb::sample(s.process->pid()));
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    std::vector<tb::IdleCost> costs;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      costs.push_back(tb::idle_cost(before[i], after[i], seconds));
      const auto& c = costs.back();
      std::printf(
          "  %-7s %.2f wake-ups/s (%ld), %.2f context switches/s, CPU %.4f %% (ticks: %.3f %%), RSS %ld kB; "
          "switches by thread:",
          subjects[i].name, static_cast<double>(wakeups[i]) / seconds, wakeups[i], c.wakeups_per_s, c.cpu_percent,
          c.tick_cpu_percent, rss[i]);
      for (const auto& [thread, n] : c.per_thread) std::printf(" %s=%ld", thread.c_str(), n);
      std::printf("\n");
    }
    auto per_s = [&](std::size_t i) { return static_cast<double>(wakeups[i]) / seconds; };
    for (std::size_t i = 1; i < subjects.size(); ++i) {
      rows.push_back({"idle wake-ups per s, 8 clients, 60 s", fixed(per_s(0)), fixed(per_s(i)) + " " + subjects[i].name,
                      fixed(per_s(0) / per_s(i)) + " ×", "≤ 0.5", per_s(0) <= 0.5, i == 1});
    }
    for (std::size_t i = 1; i < subjects.size(); ++i) {
      rows.push_back({"idle context switches per s, all threads", fixed(costs[0].wakeups_per_s),
                      fixed(costs[i].wakeups_per_s) + " " + subjects[i].name,
                      fixed(costs[0].wakeups_per_s / costs[i].wakeups_per_s) + " ×", "", false, false});
    }
    for (std::size_t i = 1; i < subjects.size(); ++i) {
      rows.push_back({"idle CPU, % of one core", fixed(costs[0].cpu_percent, 4),
                      fixed(costs[i].cpu_percent, 4) + " " + subjects[i].name,
                      fixed(costs[0].cpu_percent / costs[i].cpu_percent) + " ×", "≤ 0.05", costs[0].cpu_percent <= 0.05,
                      i == 1});
    }
    for (std::size_t i = 1; i < subjects.size(); ++i) {
      rows.push_back({"resident memory, 8 tabs (MB)", fixed(static_cast<double>(rss[0]) / 1024.0, 1),
                      fixed(static_cast<double>(rss[i]) / 1024.0, 1) + " " + subjects[i].name,
                      fixed(static_cast<double>(rss[0]) / static_cast<double>(rss[i])) + " ×", "≤ 20",
                      rss[0] <= 20 * 1024, i == 1});
    }

    // The settings panel: a click on the gear at the bar's right end.
    if (bar) {
      auto geometry = session.window_geometry(*bar);
      const std::size_t from = watch.mark();
      watch.watch_structure(*bar);
      tt::SpawnOptions click;
      click.argv = {"xdotool",
                    "mousemove",
                    std::to_string(geometry->x + static_cast<int>(geometry->width) - 12),
                    std::to_string(geometry->y + static_cast<int>(geometry->height) / 2),
                    "click",
                    "1"};
      session.spawn(click).wait(10s);
      auto opened = watch.wait_for(
          from, [&](const tb::XEvent& e) { return e.type == XCB_CONFIGURE_NOTIFY && e.height > geometry->height; },
          10s);
      std::this_thread::sleep_for(1s);
      const long panel_rss = tb::status_kb(app.pid());
      std::printf("  settings panel %s: RSS %ld kB (peak %ld kB)\n", opened ? "open" : "did not open", panel_rss,
                  tb::status_kb(app.pid(), "VmHWM"));
      rows.push_back({"resident memory, panel open (MB)",
                      opened ? fixed(static_cast<double>(panel_rss) / 1024.0, 1) : "—", "", "", "≤ 20",
                      opened && panel_rss <= 20 * 1024});
    }
    app.stop();
    tint2.stop();
    alttab.stop();
  }

  // A new window to its tab: ours and the bare resizer in turn, round by round.
  if (wanted("windows")) {
    std::printf("[new windows] %d rounds of %d fake clients, one at a time, ours and the limit in turn\n",
                kWindowRounds, kWindowsPerRound);
    const xcb_atom_t stacking_atom = watch.atom("_NET_CLIENT_LIST_STACKING");
    struct Appearances {
      std::vector<std::vector<double>> rounds;
      std::vector<double> after_listed;
      int missed = 0;
      std::vector<double> all() const {
        std::vector<double> out;
        for (const auto& r : rounds) out.insert(out.end(), r.begin(), r.end());
        return out;
      }
    };
    // Opens kWindowsPerRound game clients one at a time; each time, from the
    // window's CreateNotify to `bar` at the width for one tab more. The
    // clients are closed again after.
    auto appearances = [&](xcb_window_t bar, Appearances& out) {
      auto& round = out.rounds.emplace_back();
      watch.watch_structure(bar);
      const std::size_t kept = games.size();
      for (int i = 0; i < kWindowsPerRound; ++i) {
        const std::size_t from = watch.mark();
        games.push_back(session.start_client(TT_GAME_CLIENT, {"--title", fmt::format("Tarvox - New{}", i)}));
        const xcb_window_t window = games.back().window();
        const std::uint16_t width = bar_pixels(games.size());
        auto created = watch.wait_for(
            from, [&](const tb::XEvent& e) { return e.type == XCB_CREATE_NOTIFY && e.window == window; }, 5s);
        auto resized = watch.wait_for(
            from,
            [&](const tb::XEvent& e) { return e.type == XCB_CONFIGURE_NOTIFY && e.window == bar && e.width == width; },
            5s);
        if (created && resized)
          round.push_back(ms(resized->at - created->at));
        else
          ++out.missed;
        // The window manager's share ends when it first lists the window.
        auto listed = watch.wait_for(
            from,
            [&](const tb::XEvent& e) {
              return created && e.type == XCB_PROPERTY_NOTIFY && e.atom == stacking_atom && e.at >= created->at;
            },
            1s);
        if (listed && resized && resized->at >= listed->at) out.after_listed.push_back(ms(resized->at - listed->at));
        std::this_thread::sleep_for(50ms);
      }
      games.erase(games.begin() + static_cast<std::ptrdiff_t>(kept), games.end());
      tt::wait_until([&] { return session.client_list_stacking().size() <= kept + 1; }, 10s);
    };
    auto run_ours = [&](Appearances& out) {
      auto app = start_app(session, "appear");
      if (auto bar = wait_app_ready(session, app, kGameClients))
        appearances(*bar, out);
      else
        out.rounds.emplace_back(), out.missed += kWindowsPerRound;
      app.stop();
    };
    auto run_limit = [&](Appearances& out) {
      tt::SpawnOptions options;
      options.argv = {TT_LIMIT_RESIZER, fmt::format("{}", bar_pixels(1) - bar_pixels(0)),
                      fmt::format("{}", bar_pixels(0)), "37"};
      auto resizer = session.spawn(options);
      std::optional<xcb_window_t> bar;
      tt::wait_until(
          [&] {
            const std::string text = resizer.stdout_text();
            const auto at = text.find("ready ");
            if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
            bar = static_cast<xcb_window_t>(std::strtoul(text.c_str() + at + 6, nullptr, 10));
            auto geometry = session.window_geometry(*bar);
            return geometry && geometry->width == bar_pixels(games.size());
          },
          30s);
      if (bar)
        appearances(*bar, out);
      else
        out.rounds.emplace_back(), out.missed += kWindowsPerRound;
      resizer.stop();
    };

    Appearances ours, limit;
    for (int round = 0; round < kWindowRounds; ++round) {
      if (round % 2 == 0) {
        run_ours(ours);
        run_limit(limit);
      } else {
        run_limit(limit);
        run_ours(ours);
      }
    }
    RoundRatios ratios;
    for (std::size_t r = 0; r < std::min(ours.rounds.size(), limit.rounds.size()); ++r)
      if (!ours.rounds[r].empty() && !limit.rounds[r].empty())
        ratios.ratios.push_back(Stats(ours.rounds[r]).median() / Stats(limit.rounds[r]).median());
    Stats stats(ours.all()), after_listed(ours.after_listed), limit_stats(limit.all()), limit_after(limit.after_listed);
    std::printf("  window to tab: %s, missed %d\n  from the window manager's first listing of it: %s\n",
                stats.summary().c_str(), ours.missed, after_listed.summary().c_str());
    std::printf("  limit: %s, missed %d\n  limit from the window manager's first listing of it: %s\n",
                limit_stats.summary().c_str(), limit.missed, limit_after.summary().c_str());
    std::printf("  per round, ours / limit:");
    for (double r : ratios.ratios) std::printf(" %.2f", r);
    std::printf("\n");
    write_samples(out_dir / "window_to_tab.dat", ours.all());
    write_samples(out_dir / "window_to_tab_limit.dat", limit.all());
    rows.push_back({"new window to its tab (ms)", fixed(stats.median(), 3),
                    fixed(limit_stats.median(), 3) + " limit: a bare resizer", ratios.text(), "≤ 1.5 × limit",
                    ratios.median() <= 1.5 && ours.missed == 0});
    rows.push_back({"the same, from the window manager listing it (ms)", fixed(after_listed.median(), 3),
                    fixed(limit_after.median(), 3) + " limit",
                    fixed(after_listed.median() / limit_after.median()) + " ×", "", false, false});
  }

  plot(out_dir);
  const std::string text =
      fmt::format("{}\nMachine: {} cores, load average {} at the start, {} at the end; run took {:.0f} s.\n",
                  table(rows), std::thread::hardware_concurrency(), load_before, loadavg(),
                  std::chrono::duration<double>(Clock::now() - bench_started).count());
  std::ofstream(out_dir / "table.md") << text;
  std::printf("\n%s\nRaw samples, the plot (latency.png) and this table (table.md) are in %s\n", text.c_str(),
              std::filesystem::absolute(out_dir).c_str());
  return 0;
}
