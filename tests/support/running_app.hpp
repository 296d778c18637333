// running_app.hpp: the real program in a test's X session, for the end-to-end
// tests: started with the session's environment, found by its window, its bar
// width read back, keys and clicks sent with xdotool.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

class RunningApp {
 public:
  // Starts the program and waits until its window is mapped and its three
  // default hotkeys are grabbed; `env` adds to the session's environment.
  explicit RunningApp(const XSession& session, std::map<std::string, std::optional<std::string>> env = {})
      : RunningApp(session, with_env(std::move(env))) {}

  // The same with more to say: the program fills `options.argv`, and
  // `options.env` adds to the session's environment.
  RunningApp(const XSession& session, SpawnOptions options)
      : session_(session), process_(start(session, std::move(options))) {
    using namespace std::chrono_literals;
    up_ = wait_until(
        [&] {
          window_ = session_.find_window_by_pid(static_cast<std::uint32_t>(process_.pid()));
          return window_.has_value() && count_of(process_.stdout_text(), "Registered hotkey") == 3;
        },
        30s);
  }

  bool up() const { return up_; }
  Process& process() { return process_; }
  std::string out() const { return process_.stdout_text(); }
  // Waits (bounded) until standard output holds `line`.
  bool logged(const std::string& line) const {
    return wait_until([&] { return out().find(line) != std::string::npos; });
  }
  xcb_window_t window() const { return window_.value_or(XCB_WINDOW_NONE); }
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
  // which focuses the bar on the press, is done with it before the release,
  // when a tab asks for its window.
  bool click(int x, int y) const {
    using namespace std::chrono_literals;
    if (!xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "mousedown", "1"})) return false;
    wait_until([&] { return session_.active_window() == window_; }, 2s);
    return xdotool({"mouseup", "1"});
  }

  // Clicks the tab at `index`.
  bool click_tab(std::size_t index) const {
    auto g = geometry();
    return g && click(g->x + static_cast<int>(kTabWidth * index + kTabWidth / 2), g->y + 17);
  }

 private:
  static SpawnOptions with_env(std::map<std::string, std::optional<std::string>> env) {
    SpawnOptions options;
    options.env = std::move(env);
    return options;
  }

  static Process start(const XSession& session, SpawnOptions options) {
    options.argv = {TT_BINARY};
    options.env.emplace("NO_COLOR", "1");
    return session.spawn(std::move(options));
  }

  const XSession& session_;
  Process process_;
  std::optional<xcb_window_t> window_;
  bool up_ = false;
};

}  // namespace tarvox::testing
