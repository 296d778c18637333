// x_session.cpp: starting and stopping Xvfb and the window manager, and the
// queries.
#include "support/x_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/x11/property.hpp"
#include "support/wait.hpp"
#include "support/x_lookups.hpp"

namespace tarvox::testing {

namespace {

using namespace std::chrono_literals;

// No key bindings, so key presses of the tests reach only what grabs them.
// No plain-button binding on the frame either: it covers the client area of
// an undecorated window, and openbox would keep those presses to itself.
constexpr const char* kOpenboxRc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name></theme>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";

// The same for fluxbox: no toolbar, one workspace, an empty key file, click
// to focus and raise, new windows focused.
// The version keeps fluxbox from rewriting the file to update it.
constexpr const char* kFluxboxInit = R"(session.configVersion: 13
session.screen0.toolbar.visible: false
session.screen0.slit.autoHide: true
session.screen0.workspaces: 1
session.screen0.focusModel: ClickFocus
session.screen0.clickRaises: true
session.screen0.focusNewWindows: true
session.screen0.windowPlacement: RowSmartPlacement
session.screen0.defaultDeco: NORMAL
session.menuFile: /dev/null
session.styleFile: /usr/share/fluxbox/styles/Emerge
)";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("X session: " + what); }

// Sets or unsets each variable as the map says.
void set_environment(const std::map<std::string, std::optional<std::string>>& vars) {
  for (const auto& [name, value] : vars) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

// An owned file descriptor.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool FakeClient::set_title(std::string_view title) {
  auto acks = [&] {
    std::string out = process_.stdout_text();
    std::size_t n = 0;
    for (auto pos = out.find("title-set\n"); pos != std::string::npos; pos = out.find("title-set\n", pos + 1)) ++n;
    return n;
  };
  const std::size_t before = acks();
  if (!process_.write_stdin("title " + std::string(title) + "\n")) return false;
  return wait_until([&] { return acks() > before; }, 5s);
}

bool FakeClient::quit(std::chrono::milliseconds timeout) {
  process_.write_stdin("quit\n");
  return process_.wait(timeout).has_value();
}

std::string_view window_manager_name(WindowManager manager) {
  return manager == WindowManager::Fluxbox ? "fluxbox" : "openbox";
}

XSession::XSession() : XSession(Options{}) {}

XSession::XSession(Options options) : manager_(options.manager) {
  for (const char* sub : {"data", "tmp", "home", "openbox", "fluxbox"})
    std::filesystem::create_directories(dir_.path / sub);
  try {
    start_server(options);
    if (options.window_manager) start_window_manager();
  } catch (...) {
    window_manager_.reset();
    conn_.reset();
    server_.reset();
    throw;
  }
}

XSession::~XSession() {
  // Our own connection first, then the window manager, then the server.
  conn_.reset();
  window_manager_.reset();
  server_.reset();
  set_environment(exported_before_);
  // TT_KEEP_X_SESSION=1 keeps the folder (logs, outputs) for a look afterwards.
  if (std::getenv("TT_KEEP_X_SESSION") != nullptr) dir_.keep();
}

void XSession::start_server(const Options& options) {
  // Xvfb picks a free display itself (its lock files make that safe when many
  // start at once) and writes the number to the descriptor once it listens.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe");
  Fd read_end(fds[0]);
  // Keep our end away from 3, the number the server is told to write to.
  Fd write_end(::fcntl(fds[1], F_DUPFD_CLOEXEC, 10));
  ::close(fds[1]);

  SpawnOptions spawn;
  spawn.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", options.screen, "-nolisten", "tcp", "-noreset"};
  spawn.stderr_path = dir_.path / "xvfb.log";
  spawn.pass_fds = {{write_end.fd, 3}};
  auto server = Process::spawn(spawn);
  if (!server) fail(server.error());
  server_.emplace(std::move(*server));
  ::close(write_end.fd);
  write_end.fd = -1;

  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + scaled(20s);
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{read_end.fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      fail("Xvfb did not report a display: " + server_->stderr_text());
    char buffer[32];
    ssize_t n = ::read(read_end.fd, buffer, sizeof buffer);
    if (n <= 0) fail("Xvfb ended: " + server_->stderr_text());
    number.append(buffer, static_cast<std::size_t>(n));
  }
  display_ = ":" + number.substr(0, number.find('\n'));

  auto conn = x11::Connection::connect(display_.c_str());
  if (!conn) fail("cannot connect to " + display_ + ": " + conn.error());
  conn_.emplace(std::move(*conn));
}

SpawnOptions XSession::window_manager_command(bool replace) const {
  SpawnOptions spawn;
  const std::string name(window_manager_name(manager_));
  spawn.stdout_path = dir_.path / (name + ".log");
  spawn.stderr_path = dir_.path / (name + ".err");
  if (manager_ == WindowManager::Fluxbox) {
    // Without a folder of its own in HOME, fluxbox copies the system's
    // defaults over the file it is given: default key bindings, and a style
    // whose wallpaper setter sometimes fails and opens a message window that
    // takes the focus.
    std::filesystem::create_directories(dir_.path / "home" / ".fluxbox");
    const auto init = dir_.path / "fluxbox" / "init";
    const auto keys = dir_.path / "fluxbox" / "keys";
    std::ofstream(keys) << "";
    std::ofstream(init) << kFluxboxInit << "session.keyFile: " << keys.string() << "\n";
    spawn.argv = {"fluxbox", "-rc", init.string()};
    return spawn;
  }
  const auto rc = dir_.path / "openbox" / "rc.xml";
  if (!replace) std::ofstream(rc) << kOpenboxRc;
  spawn.argv = {"openbox", "--sm-disable", "--config-file", rc.string()};
  if (replace) spawn.argv.push_back("--replace");
  // TT_OPENBOX_DEBUG=1 makes openbox log its decisions (with TT_KEEP_X_SESSION).
  if (std::getenv("TT_OPENBOX_DEBUG") != nullptr) spawn.argv.insert(spawn.argv.end(), {"--debug", "--debug-focus"});
  return spawn;
}

void XSession::start_window_manager(bool replace) {
  const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  const auto old_check = get_window_list(connection(), root(), check);
  std::optional<Process> old_manager = std::move(window_manager_);
  window_manager_.emplace(this->spawn(window_manager_command(replace)));
  const std::string name(window_manager_name(manager_));

  // Up when the root names a (new) check window that names itself.
  auto wm_up = [&] {
    auto on_root = get_window_list(connection(), root(), check);
    if (on_root.empty() || on_root == old_check) return false;
    auto on_child = get_window_list(connection(), on_root.front(), check);
    return !on_child.empty() && on_child.front() == on_root.front();
  };
  if (!wait_until(wm_up, 20s)) fail(name + " did not start: " + window_manager_->stderr_text());

  // openbox names its check window before it is done starting, and a window
  // mapped in between can be lost. Map a probe until it is managed.
  xcb_connection_t* c = connection();
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  auto listed = [&] {
    auto clients = client_list_stacking();
    return std::find(clients.begin(), clients.end(), probe) != clients.end();
  };
  bool managed = false;
  const auto deadline = std::chrono::steady_clock::now() + scaled(20s);
  while (!managed && std::chrono::steady_clock::now() < deadline) {
    xcb_unmap_window(c, probe);
    xcb_map_window(c, probe);
    xcb_flush(c);
    managed = wait_until(listed, 250ms);
  }
  if (!managed) fail(name + " does not manage windows: " + window_manager_->stderr_text());
  xcb_destroy_window(c, probe);
  xcb_flush(c);
  if (!wait_until([&] { return !listed(); }, 20s)) fail(name + " keeps a destroyed window");
  if (old_manager && !old_manager->wait(20s)) fail("the replaced window manager did not end");
}

bool XSession::xdotool(std::vector<std::string> args) const {
  SpawnOptions options;
  options.argv = {"xdotool"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return spawn(std::move(options)).wait(std::chrono::seconds(10)) == 0;
}

Process& XSession::window_manager() {
  if (!window_manager_) fail("no window manager");
  return *window_manager_;
}

void XSession::replace_window_manager() {
  if (!window_manager_) fail("no window manager to replace");
  if (manager_ != WindowManager::Openbox) fail("only openbox is replaced");
  start_window_manager(true);
}

std::map<std::string, std::optional<std::string>> XSession::env() const {
  return {{"DISPLAY", display_},
          {"XDG_DATA_HOME", data_home().string()},
          {"TMPDIR", tmp_dir().string()},
          {"HOME", (dir_.path / "home").string()},
          {"XAUTHORITY", std::nullopt}};
}

void XSession::export_environment() const {
  for (const auto& [name, value] : env()) {
    if (!exported_before_.contains(name)) {
      const char* before = std::getenv(name.c_str());
      exported_before_[name] = before ? std::optional<std::string>(before) : std::nullopt;
    }
  }
  set_environment(env());
}

Process XSession::spawn(SpawnOptions options) const {
  auto vars = env();
  for (auto& [name, value] : options.env) vars[name] = value;
  options.env = std::move(vars);
  const int n = ++spawned_;
  const std::string stem = std::filesystem::path(options.argv.at(0)).filename().string() + "-" + std::to_string(n);
  if (options.stdout_path.empty()) options.stdout_path = dir_.path / (stem + ".out");
  if (options.stderr_path.empty()) options.stderr_path = dir_.path / (stem + ".err");
  auto process = Process::spawn(options);
  if (!process) fail(process.error());
  return std::move(*process);
}

FakeClient XSession::start_client(const std::string& program, std::vector<std::string> args,
                                  std::chrono::milliseconds timeout) const {
  SpawnOptions options;
  options.argv = {program};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdin_pipe = true;
  Process process = spawn(std::move(options));

  xcb_window_t window = XCB_WINDOW_NONE;
  auto ready = [&] {
    std::string out = process.stdout_text();
    auto pos = out.find("ready ");
    if (pos == std::string::npos || out.find('\n', pos) == std::string::npos) return false;
    window = static_cast<xcb_window_t>(std::strtoul(out.c_str() + pos + 6, nullptr, 10));
    return true;
  };
  if (!wait_until(ready, timeout)) fail("fake client not ready: " + process.stderr_text());
  auto listed = [&] {
    auto clients = client_list_stacking();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
  };
  if (window_manager_) {
    if (!wait_until(listed, timeout)) fail("fake client not listed by the window manager");
    // The window manager focuses new windows; not a failure when it does not.
    wait_until([&] { return active_window() == window; }, 2s);
  }
  return FakeClient(std::move(process), window);
}

xcb_atom_t XSession::atom(std::string_view name) const { return intern_atom(connection(), name); }

std::optional<xcb_window_t> XSession::active_window() const {
  x11::PropertyRequest request(connection(), root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
  auto active = x11::first_item32(request.take().get());
  if (!active || *active == XCB_WINDOW_NONE) return std::nullopt;
  return active;
}

std::vector<xcb_window_t> XSession::client_list_stacking() const {
  return get_window_list(connection(), root(), atom("_NET_CLIENT_LIST_STACKING"));
}

std::optional<std::uint32_t> XSession::window_pid(xcb_window_t window) const {
  auto items = get_cardinal_list(connection(), window, atom("_NET_WM_PID"));
  if (items.empty()) return std::nullopt;
  return items.front();
}

std::optional<std::string> XSession::window_name(xcb_window_t window) const {
  x11::PropertyRequest request(connection(), window, atom("_NET_WM_NAME"), x11::any_type);
  auto reply = request.take();
  auto bytes = x11::value_bytes(reply.get());
  if (!bytes || reply->type == XCB_ATOM_NONE) return std::nullopt;
  return std::string(*bytes);
}

std::optional<xcb_window_t> XSession::find_window_by_pid(std::uint32_t pid) const {
  auto clients = client_list_stacking();
  auto requests = request_for_each(connection(), clients, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (x11::first_item32(requests[i].take().get()) == pid) return clients[i];
  }
  return std::nullopt;
}

std::optional<Geometry> XSession::window_geometry(xcb_window_t window) const {
  xcb_connection_t* c = connection();
  auto geometry_cookie = xcb_get_geometry(c, window);
  auto position_cookie = xcb_translate_coordinates(c, window, root(), 0, 0);
  auto geometry = x11::wait_reply(xcb_get_geometry_reply, c, geometry_cookie);
  auto position = x11::wait_reply(xcb_translate_coordinates_reply, c, position_cookie);
  if (!geometry || !position) return std::nullopt;
  return Geometry{position->dst_x, position->dst_y, geometry->width, geometry->height};
}

bool XSession::screenshot(const std::filesystem::path& png) const {
  SpawnOptions options;
  options.argv = {"import", "-display", display_, "-window", "root", png.string()};
  Process process = spawn(std::move(options));
  auto status = process.wait(30s);
  return status == 0 && std::filesystem::exists(png);
}

void XSession::kill_server() {
  // SIGTERM: the server drops every client at once and still removes its
  // lock file and socket.
  if (server_) server_->stop();
}

}  // namespace tarvox::testing
