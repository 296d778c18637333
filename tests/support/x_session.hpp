// x_session.hpp: a private X session for one test: Xvfb on a free display
// with openbox or fluxbox (no key bindings), a private temporary folder, and
// the helpers end-to-end tests need (spawning with the session's environment,
// fake game clients, root properties, window lookups, screenshots). The
// destructor stops exactly the processes it started. Safe to run many at once.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/x11/connection.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace tarvox::testing {

struct Geometry {
  std::int32_t x = 0;  // the client window's position on the root window
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Geometry&) const = default;
};

class XSession;

// A running fake game client (tests/support/fake_client.cpp).
class FakeClient {
 public:
  pid_t pid() const { return process_.pid(); }
  xcb_window_t window() const { return window_; }
  Process& process() { return process_; }

  // Changes _NET_WM_NAME and returns once the server holds the new name.
  bool set_title(std::string_view title);
  // Asks it to quit and waits until it has ended.
  bool quit(std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  friend class XSession;
  FakeClient(Process process, xcb_window_t window) : process_(std::move(process)), window_(window) {}

  Process process_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
};

// The window managers a session can run, each set up with no key bindings,
// click to focus and new windows focused.
enum class WindowManager { Openbox, Fluxbox };

// "openbox", "fluxbox": for test names.
std::string_view window_manager_name(WindowManager manager);

class XSession {
 public:
  struct Options {
    bool window_manager = true;
    std::string screen = "1280x800x24";
    WindowManager manager = WindowManager::Openbox;
  };

  // Starts everything; throws std::runtime_error with the reason on failure.
  XSession();
  explicit XSession(Options options);
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;
  ~XSession();

  // ":N"
  const std::string& display() const { return display_; }
  // A private folder, removed with the session; data_home() and tmp_dir() lie in it.
  const std::filesystem::path& dir() const { return dir_.path; }
  std::filesystem::path data_home() const { return dir_.path / "data"; }
  std::filesystem::path tmp_dir() const { return dir_.path / "tmp"; }

  // DISPLAY, XDG_DATA_HOME, TMPDIR and HOME of this session; XAUTHORITY unset.
  std::map<std::string, std::optional<std::string>> env() const;
  // Puts env() into this test process's environment, for code under test that
  // reads DISPLAY itself. Call it before starting threads that read it. The
  // session's end puts back what was there before, so a later session in the
  // same process does not meet a TMPDIR that points at a removed folder.
  void export_environment() const;

  // Spawns with env() under the options' own changes. Output goes to files in
  // dir() unless the options name some.
  Process spawn(SpawnOptions options) const;
  // Starts a fake client (TT_GAME_CLIENT or TT_PLAIN_CLIENT) with `args` and
  // waits until it is mapped and listed by the window manager (and, briefly,
  // until it has the focus, which openbox gives new windows).
  FakeClient start_client(const std::string& program, std::vector<std::string> args = {},
                          std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

  // The session's own connection, for queries.
  xcb_connection_t* connection() const { return conn_->get(); }
  xcb_window_t root() const { return conn_->root(); }

  xcb_atom_t atom(std::string_view name) const;
  std::optional<xcb_window_t> active_window() const;
  std::vector<xcb_window_t> client_list_stacking() const;
  std::optional<std::uint32_t> window_pid(xcb_window_t window) const;
  // The window's _NET_WM_NAME bytes, if it has one.
  std::optional<std::string> window_name(xcb_window_t window) const;
  // The first client window (stacking order) whose _NET_WM_PID is `pid`.
  std::optional<xcb_window_t> find_window_by_pid(std::uint32_t pid) const;
  std::optional<Geometry> window_geometry(xcb_window_t window) const;
  // Runs xdotool with `args` in the session (XTEST input, as a hand gives
  // it); true when it succeeded within ten seconds.
  bool xdotool(std::vector<std::string> args) const;
  // Writes a PNG of the whole screen (ImageMagick's import); false on failure.
  bool screenshot(const std::filesystem::path& png) const;

  // Starts a second window manager that takes over from the running one
  // (openbox --replace; openbox sessions only); returns once it manages
  // windows and the old one has ended. Throws std::runtime_error when that
  // does not happen.
  void replace_window_manager();

  // The running window manager, for tests of one that is slow to answer
  // (stopped and continued with signals). Throws when there is none.
  Process& window_manager();
  // Ends the X server now (the window manager with it): for tests of a
  // connection that breaks.
  void kill_server();

 private:
  void start_server(const Options& options);
  void start_window_manager(bool replace = false);
  SpawnOptions window_manager_command(bool replace) const;

  TempDir dir_{"tt-xsession"};
  std::string display_;
  std::optional<Process> server_;
  WindowManager manager_ = WindowManager::Openbox;
  std::optional<Process> window_manager_;
  std::optional<x11::Connection> conn_;
  mutable std::atomic<int> spawned_{0};
  // What export_environment() replaced: name and previous value, first export only.
  mutable std::map<std::string, std::optional<std::string>> exported_before_;
};

}  // namespace tarvox::testing
