// The bridge over the real observer: game windows that open, gain focus and
// close on an X desktop reach the bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "events/bus.hpp"
#include "observers/bridge.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"
#include "system/linux.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// Every event the receiver has had so far.
struct Heard {
  BusReceiver rx;
  std::vector<WindowEvent> events;

  template <class Pred>
  bool wait_for(Pred pred) {
    return wait_until(
        [&] {
          while (auto item = rx.try_recv())
            if (auto* event = std::get_if<WindowEvent>(&*item)) events.push_back(*event);
          for (const auto& event : events)
            if (pred(event)) return true;
          return false;
        },
        15s);
  }
};

bool detected(const WindowEvent& e, std::uint32_t pid) {
  auto* d = std::get_if<events::WindowDetected>(&e);
  return d && d->instance.id == pid;
}

// Puts the session's environment into this process and restores the old one
// afterwards, so later tests in the same process do not inherit it.
class ExportedEnvironment {
 public:
  explicit ExportedEnvironment(const XSession& session) {
    for (const auto& [name, value] : session.env()) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    session.export_environment();
  }
  ~ExportedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ExportedEnvironment(const ExportedEnvironment&) = delete;
  ExportedEnvironment& operator=(const ExportedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ObserverBridgeX11, WindowsThatOpenGainFocusAndCloseReachTheBus) {
  XSession session;
  ExportedEnvironment exported(session);
  auto alice = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Alice (Aurora)"});
  auto plain = session.start_client(TT_PLAIN_CLIENT, {"--title", "Tarvox - Not a game (Aurora)"});
  const auto alice_pid = static_cast<std::uint32_t>(alice.pid());

  auto bus = WindowEventBus::create();
  Heard heard{std::move(*bus->subscribe()), {}};
  auto rt = std::move(*runtime::Runtime::build("tt-test-rt"));
  auto bridge = ObserverBridge::create(bus);
  ASSERT_TRUE(bridge);
  ASSERT_TRUE((*bridge)->start(rt->executor()));

  // Already open: the first listing.
  ASSERT_TRUE(heard.wait_for([&](const WindowEvent& e) { return detected(e, alice_pid); }));
  auto first = std::find_if(heard.events.begin(), heard.events.end(),
                            [&](const WindowEvent& e) { return detected(e, alice_pid); });
  EXPECT_EQ(std::get<events::WindowDetected>(*first).instance,
            (TabInstance{alice_pid, "Tarvox - Alice (Aurora)", false, "Alice"}));

  // Opened later.
  auto brom = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Brom (Aurora)"});
  const auto brom_pid = static_cast<std::uint32_t>(brom.pid());
  ASSERT_TRUE(heard.wait_for([&](const WindowEvent& e) { return detected(e, brom_pid); }));

  // Focus moves to the first game window. openbox ignores an activation that
  // comes right after it focused a new window, so ask until it takes effect.
  ASSERT_TRUE(wait_until([&] { return session.active_window() == brom.window(); }));
  ASSERT_TRUE(wait_until([&] {
    if (session.active_window() == alice.window()) return true;
    LinuxSystem().show_window(alice_pid);
    return false;
  }));
  ASSERT_TRUE(heard.wait_for([&](const WindowEvent& e) {
    auto* f = std::get_if<events::FocusChanged>(&e);
    return f && f->current_id == alice_pid;
  }));

  // Closed.
  ASSERT_TRUE(brom.quit());
  ASSERT_TRUE(heard.wait_for([&](const WindowEvent& e) {
    auto* c = std::get_if<events::WindowClosed>(&e);
    return c && c->window_id == brom_pid;
  }));

  // The non-game window never reached the bus; the registry agrees.
  for (const auto& e : heard.events) EXPECT_FALSE(detected(e, static_cast<std::uint32_t>(plain.pid())));
  auto windows = bus->get_all_windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].id, alice_pid);
  EXPECT_TRUE(windows[0].active);

  ASSERT_TRUE((*bridge)->stop());
  rt->shutdown();
}

}  // namespace
}  // namespace tarvox::testing
