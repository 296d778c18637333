// running_app.hpp: the real program in a test's X session, for the end-to-end
// tests: started with the session's environment, waited for until it is up,
// found by its window, its bar width read back, keys and clicks sent with
// xdotool.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/files.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"

namespace tarvox::testing {

// Tab and gear widths and the bar's height, in pixels.
inline constexpr std::uint32_t kTabWidth = 35;
inline constexpr std::uint32_t kGearWidth = 25;
inline constexpr std::uint32_t kBarHeight = 37;

inline std::uint32_t bar_width(std::size_t tabs) { return kTabWidth * static_cast<std::uint32_t>(tabs) + kGearWidth; }

// VmRSS of a process in KiB, or -1.
inline long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The program's daily log file in the session's data folder, or nothing yet.
inline std::filesystem::path log_file(const XSession& session) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(session.data_home() / "tarvox_tabs" / "logs", ec))
    if (entry.path().filename().string().starts_with("tarvox_tabs.log.")) return entry.path();
  return {};
}

inline std::size_t count_of(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The target_id of the first "Switching window focus" line of `log`, if any.
inline std::optional<std::uint32_t> first_switch_target(const std::string& log) {
  const auto at = log.find("Switching window focus");
  if (at == std::string::npos) return std::nullopt;
  const auto field = log.find("target_id=", at);
  if (field == std::string::npos) return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(log.c_str() + field + 10, nullptr, 10));
}

class RunningApp;

// Up once the window is mapped and the three default hotkeys are grabbed.
inline bool window_and_hotkeys_up(RunningApp& app);

// How to start the program and when it counts as up. Every member has an
// initializer, so that a designated list may leave any of them out.
struct RunningAppOptions {
  // Adds to the session's environment.
  std::map<std::string, std::optional<std::string>> env{};
  // Descriptors of ours handed to the program under another number (ours, theirs).
  std::vector<std::pair<int, int>> pass_fds{};
  // Descriptors the program starts without.
  std::vector<int> closed_fds{};
  // Output goes to "<name>.out" and "<name>.err" in the session's folder;
  // empty: to the session's own names.
  std::string name{};
  // When the program counts as up, checked for 30 s at the most. Empty: no
  // wait at all, for a start meant to fail (up() then stays false).
  std::function<bool(RunningApp&)> up = window_and_hotkeys_up;
};

class RunningApp {
 public:
  // Starts the program and waits until its window is mapped and its three
  // default hotkeys are grabbed; `env` adds to the session's environment.
  explicit RunningApp(const XSession& session, std::map<std::string, std::optional<std::string>> env = {})
      : RunningApp(session, RunningAppOptions{.env = std::move(env)}) {}

  // Starts the program as `options` say and waits until it is up by their measure.
  RunningApp(const XSession& session, RunningAppOptions options)
      : session_(session), process_(start(session, options)) {
    using namespace std::chrono_literals;
    if (options.up) up_ = wait_until([&] { return options.up(*this); }, 30s);
  }

  bool up() const { return up_; }
  Process& process() { return process_; }
  std::string out() const { return process_.stdout_text(); }
  // What the daily log file holds so far.
  std::string log() const { return read_file(log_file(session_)); }
  // Waits (bounded) until standard output holds `line`.
  bool logged(const std::string& line) const {
    return wait_until([&] { return out().find(line) != std::string::npos; });
  }
  // Its window, looked up until one is found.
  xcb_window_t window() const {
    if (!window_) window_ = session_.find_window_by_pid(static_cast<std::uint32_t>(process_.pid()));
    return window_.value_or(XCB_WINDOW_NONE);
  }
  std::optional<Geometry> geometry() const { return session_.window_geometry(window()); }

  // True once the bar is `tabs` tabs wide, within `timeout`.
  bool shows_tabs(std::size_t tabs, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return wait_until(
        [&] {
          auto g = geometry();
          return g && g->width == bar_width(tabs) && g->height == kBarHeight;
        },
        timeout);
  }

  bool xdotool(std::vector<std::string> args) const { return session_.xdotool(std::move(args)); }

  // A press and a release at (x, y) as a hand makes them: the window manager,
  // which focuses the bar on the press (and a tab, on the press, asks for
  // its window then), is done with the press before the release.
  bool click(int x, int y) const {
    using namespace std::chrono_literals;
    const auto before = session_.active_window();
    if (!xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"})) return false;
    wait_until(
        [&] {
          const auto now = session_.active_window();
          return now == window() || now != before;
        },
        2s);
    return xdotool({"mouseup", "1"});
  }

  // Clicks the tab at `index`.
  bool click_tab(std::size_t index) const {
    auto g = geometry();
    return g && click(g->x + static_cast<int>(kTabWidth * index + kTabWidth / 2), g->y + 17);
  }

 private:
  static Process start(const XSession& session, const RunningAppOptions& options) {
    SpawnOptions spawn;
    spawn.argv = {TT_BINARY};
    spawn.env = options.env;
    spawn.env.emplace("NO_COLOR", "1");
    spawn.pass_fds = options.pass_fds;
    spawn.closed_fds = options.closed_fds;
    if (!options.name.empty()) {
      spawn.stdout_path = session.dir() / (options.name + ".out");
      spawn.stderr_path = session.dir() / (options.name + ".err");
    }
    return session.spawn(std::move(spawn));
  }

  const XSession& session_;
  Process process_;
  mutable std::optional<xcb_window_t> window_;
  bool up_ = false;
};

inline bool window_and_hotkeys_up(RunningApp& app) {
  return app.window() != XCB_WINDOW_NONE && count_of(app.out(), "Registered hotkey") == 3;
}

}  // namespace tarvox::testing
