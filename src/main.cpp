// main.cpp: process entry; `run` builds every long-lived object in order,
// runs the GUI on the main thread and takes the system down again.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/bus.hpp"
#include "logging/end_process.hpp"
#include "logging/log.hpp"
#include "logging/logging.hpp"
#include "models/config.hpp"
#include "models/focus_cycling.hpp"
#include "models/hotkey.hpp"
#include "models/hotkey_context.hpp"
#include "models/hotkey_system.hpp"
#include "observers/bridge.hpp"
#include "observers/title_poller.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/ui/display_lost.hpp"
#include "platform/ui/sdl_log.hpp"
#include "system/linux.hpp"
#include "views/app.hpp"

namespace tarvox {
namespace {

constexpr auto kStartup = "tarvox_tabs::startup";
constexpr auto kShutdown = "tarvox_tabs::shutdown";
constexpr auto kHotkey = "tarvox_tabs::hotkey";

// Why `run` failed: the runtime's system error or the lock's AppError.
struct RunFailure {
  std::string display;
};

// Puts the windows found at start-up into the bus; one that fails does not
// keep the others out.
void seed_windows(const std::vector<TabInstance>& windows, WindowEventBus& bus) {
  for (const auto& window : windows) {
    if (auto stored = bus.store_window(window); !stored)
      TT_ERROR_F(kStartup, (logging::Fields{{"id", window.id}, {"error", stored.error().display()}}),
                 "Failed to seed window");
  }
}

std::expected<void, RunFailure> run() {
  auto built = runtime::Runtime::build();
  if (!built) return std::unexpected(RunFailure{built.error().message()});
  std::shared_ptr<runtime::Runtime> rt = std::move(*built);

  // Platform backend, shared with the hotkey context.
  std::shared_ptr<SystemBackend> backend = std::make_shared<LinuxSystem>();

  // The window event bus.
  std::shared_ptr<WindowEventBus> bus = WindowEventBus::create("window_system", 1024, 30);

  // Hotkey system and its thread.
  HotkeySystem& hotkey_system = create_hotkey_system();
  TT_INFO(kStartup, "Hotkey system initialized");

  // Action channel and the task that performs the actions.
  {
    auto [action_tx, action_rx] = make_action_channel(kActionChannelCapacity);
    rt->spawn(consume_hotkey_actions(std::move(action_rx)));
    // Hotkey context: what a window switch works with.
    set_hotkey_context(backend, bus, rt, std::move(action_tx));
  }

  Config config = get_config();  // the first read loads (and repairs) the file

  // Register the configured hotkeys on the hotkey thread.
  if (auto sent = hotkey_system.command_tx.send(HotkeyCommand{HotkeyCommand::Register{config.hot_keys}}); !sent) {
    TT_ERROR_F(kHotkey,
               (logging::Fields{{"error", fmt::format("Failed to send register command: {}", sent.error().text())}}),
               "Failed to register hotkey");
  }

  // The observer bridge, then the game windows open right now. Without a
  // bridge there is no seeding either.
  std::unique_ptr<ObserverBridge> bridge;
  if (auto made = ObserverBridge::create(bus); !made) {
    TT_ERROR_F(kStartup, (logging::Fields{{"error", made.error().display()}}),
               "Failed to create observer bridge; will fallback");
  } else if (auto started = (*made)->start(rt->executor()); !started) {
    TT_ERROR_F(kStartup, (logging::Fields{{"error", started.error().display()}}),
               "Failed to start observer bridge; will fallback");
  } else {
    bridge = std::move(*made);
    TT_INFO(kStartup, "Observer bridge started (native events)");
    if (auto windows = backend->find_tab_instances(); !windows.empty()) seed_windows(windows, *bus);
  }

  // The single-instance lock, through a backend instance of its own.
  std::optional<InstanceLock> lock_file;
  if (auto locked = LinuxSystem().acquire_instance_lock(); !locked) {
    TT_ERROR_F(kStartup, (logging::Fields{{"error", locked.error().display()}}),
               "Failed to acquire single instance lock");
    bridge.reset();  // not stopped
    bus.reset();
    backend.reset();
    rt->shutdown();
    return std::unexpected(RunFailure{locked.error().display()});
  } else {
    lock_file.emplace(std::move(*locked));
  }

  TT_INFO(kHotkey, "Hotkeys registered");

  // Title polling: the task lives on the runtime until the runtime ends.
  auto poller = std::make_shared<TitlePoller>(backend, bus);
  rt->spawn(TitlePoller::run(poller, *rt));
  TT_INFO(kStartup, "Title polling started for character load detection");

  // Tasks started on the main thread always name their runtime, so no
  // current-runtime guard is needed for the GUI. It runs here until its
  // window closes; failing to start it is not fatal.
  if (auto gui = run_gui(bus); !gui)
    TT_ERROR_F("tarvox_tabs::ui", (logging::Fields{{"error", gui.error().debug()}}), "Failed to start UI");

  // Shutdown: the bridge first, then the rest in order.
  if (bridge) {
    TT_INFO(kShutdown, "Stopping observer bridge");
    if (auto stopped = bridge->stop(); !stopped)
      TT_ERROR_F(kShutdown, (logging::Fields{{"error", stopped.error().display()}}), "Failed to stop observer bridge");
    bridge.reset();
  }
  poller.reset();
  lock_file.reset();  // closes the file, which frees the lock; the file stays
  bus.reset();
  backend.reset();
  rt->shutdown();
  return {};
}

// A launcher or a daemon may start us with standard streams closed. The
// files we open would then take their numbers: console lines would go into
// the daily log file or the X connection. Each closed one gets /dev/null.
void open_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, the ones below being open.
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

extern "C" void end_as_terminated(int) {
  const int saved = errno;
  ::kill(::getpid(), SIGTERM);
  errno = saved;
}

// Closing the terminal we were started from sends SIGHUP, whose default ends
// the process at once: no shutdown, and the queued log lines are lost. It is
// taken as SIGTERM is, unless it was set to be ignored (nohup).
void take_hang_up_as_termination() {
  struct sigaction current {};
  if (::sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = end_as_terminated;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace
}  // namespace tarvox

int main() {
  // Before anything opens a file.
  tarvox::open_standard_streams();
  tarvox::take_hang_up_as_termination();
  // Large blocks (a huge window title and its copies) come from the system
  // and go back to it when freed: glibc would otherwise raise this bound
  // after the first such block and keep the memory of later ones.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  auto guard = tarvox::logging::init_logging();
  tarvox::ui::forward_sdl_log();
  // Before the first X connection: a server that dies during start-up ends
  // the program through its own handler too.
  tarvox::ui::install_display_lost_handler();
  TT_INFO(tarvox::kStartup, "Starting Tarvox Tabs");
  auto result = tarvox::run();
  if (!result) {
    TT_ERROR_F(tarvox::kStartup, (tarvox::logging::Fields{{"error", result.error().display}}), "Application failed");
    tarvox::end_process(1);
  }
  guard.release();
  // The hotkey threads are detached and end with the process: skip the static
  // destructors they could still race with.
  tarvox::end_process(0);
}
