// fake_client.cpp: a stand-in for a game client in tests. It maps top-level
// windows carrying _NET_WM_PID and _NET_WM_NAME as its options say, prints
// "ready <window id>" once they are mapped, then takes commands on stdin:
//   title <text>   sets _NET_WM_NAME of every window (answers "title-set")
//   quit           ends the program
// It also ends on SIGTERM/SIGINT and, when stdin is a pipe, when the pipe closes.
//
// Options: --title TEXT, --no-name, --invalid-utf8 (a name that is not UTF-8),
// --long-title N (a name of N bytes), --name-type ATOM (type of the name,
// UTF8_STRING by default), --wm-name TEXT (the legacy WM_NAME), --no-pid,
// --pid N (announce N instead of the own pid), --windows N, --size WxH.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each parsed option overwrites one field. --title, --no-name, --invalid-utf8 and --long-title all
// write `name`, so the last of them wins. With no options the result is one 200x120 window named
// "Fake client" of type UTF8_STRING that announces its own pid.
struct Options {
  // An empty optional means no _NET_WM_NAME property at all. This differs from an empty string,
  // which sets the property with zero bytes.
  std::optional<std::string> name = std::string("Fake client");
  std::string name_type = "UTF8_STRING";
  std::optional<std::string> wm_name;
  bool set_pid = true;
  // When this is empty, main announces getpid(). When set_pid is false, no pid property is written
  // whatever this holds.
  std::optional<std::uint32_t> pid;
  int windows = 1;
  std::uint16_t width = 200;
  std::uint16_t height = 120;
};

// Bad arguments and X failures both end here, with the reason on stderr and exit status 2.
[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr, "fake-client: %s\n", message);
  std::exit(2);
}

// Repeats the 22-byte pattern until the text is at least `bytes` long, then cuts it to exactly
// that length. For example, 30 gives the pattern once, then the first 8 bytes of a second copy.
// Zero gives an empty string.
std::string long_title(std::size_t bytes) {
  static constexpr std::string_view pattern = "Long title 0123456789 ";
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes) out += pattern;
  out.resize(bytes);
  return out;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument as this option's value and advances i past it, so the loop never
    // reads it as an option. At the end of argv it exits through usage.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage("missing value");
      return argv[++i];
    };
    if (arg == "--title")
      o.name = value();
    else if (arg == "--no-name")
      o.name.reset();
    else if (arg == "--invalid-utf8")
      o.name = std::string("Bad \xff\xfe name \xc3(");
    else if (arg == "--long-title")
      o.name = long_title(std::strtoul(value().c_str(), nullptr, 10));
    else if (arg == "--name-type")
      o.name_type = value();
    else if (arg == "--wm-name")
      o.wm_name = value();
    else if (arg == "--no-pid")
      o.set_pid = false;
    else if (arg == "--pid")
      o.pid = static_cast<std::uint32_t>(std::strtoul(value().c_str(), nullptr, 10));
    else if (arg == "--windows")
      o.windows = std::atoi(value().c_str());
    else if (arg == "--size") {
      std::string v = value();
      unsigned w = 0, h = 0;
      // Both numbers are required, so "640x480" parses while "640" alone is rejected.
      if (std::sscanf(v.c_str(), "%ux%u", &w, &h) != 2) usage("bad --size");
      o.width = static_cast<std::uint16_t>(w);
      o.height = static_cast<std::uint16_t>(h);
    } else
      usage("unknown option");
  }
  // Checked after the loop, so --windows 0, a negative count or a non-number (atoi gives 0) is
  // rejected.
  if (o.windows < 1) usage("bad --windows");
  return o;
}

// only_if_exists is 0, so the atom is created if it does not exist yet, and --name-type may name
// any type. A missing reply ends the program. The reply is freed once the atom is copied out.
xcb_atom_t intern(xcb_connection_t* conn, std::string_view name) {
  auto cookie = xcb_intern_atom(conn, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(conn, cookie, nullptr);
  if (reply == nullptr) usage("cannot intern an atom");
  xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

void set_name(xcb_connection_t* conn, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
              const std::string& text) {
  // Format 8 with the byte length as count, in replace mode: the property holds exactly the text
  // bytes, with no terminating NUL, and any earlier value is dropped.
  xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, property, type, 8, static_cast<std::uint32_t>(text.size()),
                      text.data());
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);

  // SIGTERM and SIGINT are blocked and read from a signalfd instead. They then arrive as a
  // readable descriptor that both poll loops check next to the X connection, rather than ending
  // the process at once.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  int screen_number = 0;
  // A null display name makes xcb use DISPLAY. screen_number receives the default screen, which
  // the loop below walks to.
  xcb_connection_t* conn = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(conn) != 0) usage("cannot connect to the X server");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&it);
  xcb_screen_t* screen = it.data;

  const xcb_atom_t net_wm_name = intern(conn, "_NET_WM_NAME");
  const xcb_atom_t net_wm_pid = intern(conn, "_NET_WM_PID");
  const xcb_atom_t name_type = intern(conn, options.name_type);
  // --pid takes precedence over the real pid, and the same value goes on every window.
  const std::uint32_t pid = options.pid.value_or(static_cast<std::uint32_t>(getpid()));

  std::vector<xcb_window_t> windows;
  for (int i = 0; i < options.windows; ++i) {
    xcb_window_t window = xcb_generate_id(conn);
    // Values follow the order of the mask bits: back pixel, then event mask. STRUCTURE_NOTIFY is
    // what delivers the MapNotify events counted below.
    const std::uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, options.width, options.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    // WM_CLASS holds the instance name, then the class name, each NUL-terminated. sizeof includes
    // the final NUL, so the second part ends with one too.
    static constexpr char wm_class[] = "fake-client\0FakeClient";
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(wm_class),
                        wm_class);
    if (options.set_pid)
      xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (options.name) set_name(conn, window, net_wm_name, name_type, *options.name);
    // The legacy WM_NAME is always typed STRING, whatever --name-type says.
    if (options.wm_name) set_name(conn, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, *options.wm_name);
    xcb_map_window(conn, window);
    windows.push_back(window);
  }
  // Nothing queued above reaches the server before this flush.
  xcb_flush(conn);

  // Ready once the window manager has mapped every window.
  std::size_t mapped = 0;
  // Counts MapNotify events until there is one per window. A signal before that ends the program
  // with status 0, and a broken connection exits through usage.
  while (mapped < windows.size()) {
    pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {signal_fd, POLLIN, 0}};
    // An interrupted poll simply retries.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
      // The mask drops the high bit that marks an event sent by another client, so such a
      // MapNotify counts too.
      if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) ++mapped;
      std::free(event);
    }
    if (xcb_connection_has_error(conn) != 0) usage("the X connection broke");
  }
  // Only the first window's id is printed, even with several windows. The flush matters because
  // stdout to a pipe is fully buffered.
  std::printf("ready %u\n", windows.front());
  std::fflush(stdout);

  struct stat in {};
  // stdin is watched only when it is a FIFO. Otherwise its slot gets fd -1, which poll ignores, so
  // only a signal or a broken X connection ends the loop.
  const bool stdin_is_pipe = fstat(STDIN_FILENO, &in) == 0 && S_ISFIFO(in.st_mode);
  std::string pending;
  bool running = true;
  while (running) {
    pollfd fds[3] = {{xcb_get_file_descriptor(conn), POLLIN, 0},
                     {signal_fd, POLLIN, 0},
                     {stdin_is_pipe ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) continue;
    if (fds[1].revents != 0) break;
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) std::free(event);
    if (xcb_connection_has_error(conn) != 0) break;
    if (fds[2].revents != 0) {
      char buffer[4096];
      ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      // Zero means the writer closed its end. That and a read error both end the loop.
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      // Bytes may arrive split across reads, so they collect in pending and only complete lines
      // are handled; a partial line waits for more. running is checked first, so lines after a
      // quit in the same read are not handled.
      std::size_t end = 0;
      while (running && (end = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "quit") {
          running = false;
        } else if (line.rfind("title ", 0) == 0) {
          for (xcb_window_t window : windows) set_name(conn, window, net_wm_name, name_type, line.substr(6));
          // A round trip, so the change is on the server when we answer.
          std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
          std::printf("title-set\n");
          std::fflush(stdout);
        }
      }
    }
  }
  // Disconnecting makes the server destroy this client's windows.
  xcb_disconnect(conn);
  return 0;
}
