// The hotkey thread and the focus cycling against a real X server, with the
// real hotkey service, backend and bus (no GUI).
#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "events/bus.hpp"
#include "models/focus_cycling.hpp"
#include "models/hotkey.hpp"
#include "platform/x11/reply.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"
#include "system/linux.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using logging::LogCapture;
using testing::wait_until;
using testing::XSession;

const HotKey kNext{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow};
const HotKey kBack{"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow};
const HotKey kExit{"C", {"ALT", "SHIFT"}, HotkeyAction::Exit};

void xdotool(const XSession& session, const std::vector<std::string>& args) {
  ASSERT_TRUE(session.xdotool(args)) << args[0] << " " << args[1];
}

void num_lock_on(const XSession& session) {
  xdotool(session, {"key", "Num_Lock"});
  ASSERT_TRUE(wait_until([&] {
    auto reply = x11::wait_reply(xcb_query_pointer_reply, session.connection(),
                                 xcb_query_pointer(session.connection(), session.root()));
    return reply && (reply->mask & XCB_MOD_MASK_2) != 0;
  }));
}

TEST(HotkeyThreadOnX, ACombinationAnotherProgramHoldsIsLoggedAndTheOthersStillWork) {
  XSession session;
  session.export_environment();
  LogCapture logs;

  // Another program holds Alt+Shift+2.
  auto* keysyms = xcb_key_symbols_alloc(session.connection());
  x11::Reply<xcb_keycode_t> two(xcb_key_symbols_get_keycode(keysyms, '2'));
  xcb_key_symbols_free(keysyms);
  ASSERT_TRUE(two);
  ASSERT_FALSE(x11::request_error(
      session.connection(),
      xcb_grab_key_checked(session.connection(), 0, session.root(), XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, two.get()[0],
                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

  auto [tx, rx] = make_command_channel();
  auto map = std::make_shared<ActionMap>();
  auto [action_tx, action_rx] = make_action_channel();
  HotkeySystem system{CommandSender{}, map};
  system.context.replace(HotkeyContext{nullptr, nullptr, nullptr, action_tx});
  HotkeyThreadOptions options;
  options.system = [&] { return &system; };
  std::thread thread(run_hotkey_thread, std::move(rx), map, options);

  ASSERT_TRUE(tx.send(HotkeyCommand{HotkeyCommand::Register{{kNext, kBack, kExit}}}));
  ASSERT_TRUE(wait_until([&] { return logs.find("Registered hotkey").size() == 2; }));
  auto refused = logs.find("Failed to register hotkey");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].target, "tarvox_tabs::hotkey");
  EXPECT_EQ(refused[0].field("key"), "2");
  EXPECT_EQ(refused[0].field("error"), "Alt+Shift+2 is already grabbed by another program");

  num_lock_on(session);
  xdotool(session, {"key", "alt+shift+1"});
  ASSERT_TRUE(wait_until([&] { return action_rx.size() == 1; }));
  EXPECT_EQ(action_rx.try_recv(), HotkeyAction::NextWindow);

  tx = CommandSender{};
  thread.join();
  EXPECT_TRUE(logs.contains("Hotkey command channel disconnected"));
}

// What `run` wires up, minus the GUI: the process-wide hotkey system, the
// action task on the runtime, and a context with the real backend and a bus
// seeded with three game windows.
TEST(HotkeySwitching, NextAndBackCycleTheGameWindowsInTabOrderWithNumLockOn) {
  XSession session;
  session.export_environment();
  std::vector<testing::FakeClient> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox"}));
  ASSERT_TRUE(wait_until([&] { return session.active_window() == clients.back().window(); }));

  auto rt = runtime::Runtime::build().value();
  auto backend = std::make_shared<LinuxSystem>();
  auto bus = WindowEventBus::create();
  for (auto& tab : backend->find_tab_instances()) ASSERT_TRUE(bus->store_window(tab));
  ASSERT_EQ(bus->snapshot_windows().size(), 3u);

  HotkeySystem& system = create_hotkey_system();
  auto [action_tx, action_rx] = make_action_channel();
  rt->spawn(consume_hotkey_actions(std::move(action_rx)));
  set_hotkey_context(backend, bus, rt, std::move(action_tx));
  ASSERT_TRUE(system.command_tx.send(HotkeyCommand{HotkeyCommand::Register{{kNext, kBack}}}));

  // No configured names: the tab order is by process id.
  std::vector<std::uint32_t> order;
  for (auto& c : clients) order.push_back(static_cast<std::uint32_t>(c.pid()));
  std::sort(order.begin(), order.end());
  auto window_of = [&](std::uint32_t pid) { return session.find_window_by_pid(pid); };
  auto position = [&](std::uint32_t pid) { return std::find(order.begin(), order.end(), pid) - order.begin(); };
  const auto first = static_cast<std::size_t>(position(static_cast<std::uint32_t>(clients.back().pid())));

  num_lock_on(session);
  // Registration happens on the hotkey thread; wait until the grab is in place.
  ASSERT_TRUE(wait_until([&] { return system.action_map->size() == 2; }));

  struct Step {
    const char* keys;
    int move;
  };
  const Step steps[] = {{"alt+shift+1", +1}, {"alt+shift+2", -1}, {"alt+shift+2", -1},
                        {"alt+shift+1", +1}, {"alt+shift+1", +1}, {"alt+shift+1", +1}};
  std::size_t current = first;
  std::string_view last_keys;
  for (const auto& step : steps) {
    // A repeat of the same combination within the interval would be dropped
    // on purpose. The last press was taken before its switch showed, so the
    // gap only grows on a slow machine.
    if (last_keys == step.keys) std::this_thread::sleep_for(kRepeatInterval + 20ms);
    last_keys = step.keys;
    current = (current + order.size() + step.move) % order.size();
    xdotool(session, {"key", step.keys});
    ASSERT_TRUE(wait_until([&] { return session.active_window() == window_of(order[current]); })) << step.keys;
    // The next switch starts from the reported focus.
    ASSERT_TRUE(wait_until([&] {
      for (const auto& w : bus->snapshot_windows())
        if (w.id == order[current]) return w.active;
      return false;
    }));
  }
  rt->shutdown();
}

}  // namespace
}  // namespace tarvox
