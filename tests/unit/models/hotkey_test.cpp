/*
 * Tests the hotkey path from names to actions. parse_combination turns a HotKey's key and modifier
 * names into a combination with an id. register_hotkeys registers combinations with a service and
 * maps each id to its action. A HotkeyThread pass handles at most one command and then one key
 * event, and sends accepted presses as actions through the hotkey system's context. Harness runs
 * passes by hand against the fake service and clock. RunningHotkeyThread runs run_hotkey_thread on
 * its own thread to check waking, queued presses and a failed start.
 */
#include "models/hotkey.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "events/bus.hpp"
#include "models/hotkey_context.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/config_scope.hpp"
#include "support/fake_system.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "unit/models/hotkey_fakes.hpp"

namespace tarvox {
namespace {

using namespace std::chrono_literals;
using hotkeys::KeyState;
using logging::Level;
using logging::LogCapture;
using testing::wait_until;

const HotKey kNext{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow};
const HotKey kBack{"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow};

// The value() call means only names that parse may be passed here.
std::uint32_t id_of(const HotKey& hot_key) { return parse_combination(hot_key).value().id(); }

// One hotkey thread driven pass by pass, with a fake service and clock, its
// own hotkey system and an action channel nobody reads.
struct Harness {
  testing::FakeHotkeyService service;
  testing::FakeClock clock;
  std::shared_ptr<ActionMap> map = std::make_shared<ActionMap>();
  HotkeySystem system{CommandSender{}, map};
  // When false, the system callback returns null, so a test can take the hotkey system away
  // between passes.
  bool system_set = true;
  std::pair<CommandSender, CommandReceiver> commands = make_command_channel();
  std::pair<ActionSender, ActionReceiver> actions = make_action_channel();
  // thread is declared after the service, clock, map and system it refers to, so those are built
  // first. Its clock and system come from callbacks, letting tests move time and swap the system
  // between passes.
  HotkeyThread thread{service, map, [this] { return clock.now; }, [this] { return system_set ? &system : nullptr; }};

  // The runtime, backend and bus are null, but the action sender is real. Accepted presses
  // therefore leave as actions on a channel that taken() can drain.
  Harness() { system.context.replace(HotkeyContext{nullptr, nullptr, nullptr, actions.first}); }

  void send(HotkeyCommand command) { ASSERT_TRUE(commands.first.send(std::move(command))); }
  // Sends the Register command and runs one pass, so the keys are held on return.
  void register_keys(std::vector<HotKey> keys) {
    send(HotkeyCommand{HotkeyCommand::Register{std::move(keys)}});
    thread.pass(commands.second);
  }
  // Presses `id` at the current clock and runs one pass; true when an action came out.
  bool press(std::uint32_t id) {
    // Comparing the queue size before and after keeps earlier undrained actions out of the answer.
    const auto before = actions.second.size();
    service.push(id);
    thread.pass(commands.second);
    return actions.second.size() > before;
  }
  std::vector<HotkeyAction> taken() {
    std::vector<HotkeyAction> out;
    while (auto a = actions.second.try_recv()) out.push_back(*a);
    return out;
  }
};

// Key and modifier names ignore case. CTRL equals CONTROL, a repeated modifier counts once, and
// SUPER is dropped, so SUPER+ALT+A equals ALT+A. Keys are 0 to 9, A to Z and F1 to F12 without a
// leading zero. ESC, F13, F01, an empty name, padded names and "10" give no combination.
TEST(HotkeyNames, ParseCombination) {
  struct Case {
    HotKey given;
    std::optional<HotKey> same_as;  // nothing: no key name
  };
  const Case cases[] = {
      {{"c", {"alt", "Shift"}}, HotKey{"C", {"ALT", "SHIFT"}}},
      {{"1", {"CTRL"}}, HotKey{"1", {"CONTROL"}}},
      {{"1", {"ALT", "alt"}}, HotKey{"1", {"ALT"}}},
      {{"A", {"SUPER", "ALT"}}, HotKey{"A", {"ALT"}}},
      {{"f10", {}}, HotKey{"F10", {}}},
      {{"F0", {}}, std::nullopt},
      {{"F13", {}}, std::nullopt},
      {{"F01", {}}, std::nullopt},
      {{"ESC", {}}, std::nullopt},
      {{"", {"ALT"}}, std::nullopt},
      {{" A", {}}, std::nullopt},
      {{"A ", {}}, std::nullopt},
      {{"10", {}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_combination(c.given);
    ASSERT_EQ(parsed.has_value(), c.same_as.has_value()) << c.given.key;
    if (c.same_as) {
      EXPECT_EQ(*parsed, parse_combination(*c.same_as).value()) << c.given.key;
    }
  }
  for (const char* name : {"0", "9", "A", "Z", "F1", "F9", "F12"})
    EXPECT_TRUE(parse_combination(HotKey{name, {}})) << name;
}

// 8 keys times 8 modifier subsets make 64 combinations, and all 64 ids must differ. Listing the
// modifiers in another order must not change the id.
TEST(HotkeyNames, EveryCombinationHasItsOwnId) {
  std::set<std::uint32_t> ids;
  int count = 0;
  for (const char* key : {"0", "5", "9", "A", "M", "Z", "F1", "F12"})
    for (unsigned bits = 0; bits < 8; ++bits) {
      std::vector<std::string> mods;
      if (bits & 1) mods.push_back("ALT");
      if (bits & 2) mods.push_back("CTRL");
      if (bits & 4) mods.push_back("SHIFT");
      ids.insert(id_of(HotKey{key, mods}));
      ++count;
    }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(id_of(kNext), id_of(HotKey{"1", {"SHIFT", "ALT"}}));
}

// Names are joined with ", " inside brackets, and a quote in a name is escaped. This is the form
// the log fields use.
TEST(HotkeyNames, ModifiersField) {
  EXPECT_EQ(modifiers_text({"ALT", "SHIFT"}), R"(["ALT", "SHIFT"])");
  EXPECT_EQ(modifiers_text({}), "[]");
  EXPECT_EQ(modifiers_text({"al\"t"}), R"(["al\"t"])");
}

// Entries are handled in order. The first becomes Alt+Shift+C, with SUPER dropped, so the second,
// the same combination, is refused as already registered. ESC, F13 and the empty key fail to parse
// and are only warned about. f12 registers. The returned list holds every entry not registered, in
// input order.
TEST(RegisterHotkeys, LogsEachOutcomeAndKeepsTheFirstOfTwoEqualCombinations) {
  LogCapture logs;
  testing::FakeHotkeyService service;
  RegisteredHotkeys registered;
  ActionMap map;
  const std::vector<HotKey> hot_keys = {{"c", {"alt", "Shift", "SUPER"}, HotkeyAction::Exit},
                                        {"C", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                                        {"ESC", {"ALT"}, HotkeyAction::NextWindow},
                                        {"F13", {}, HotkeyAction::NextWindow},
                                        {"", {}, HotkeyAction::NextWindow},
                                        {"f12", {}, HotkeyAction::BackWindow}};
  const auto not_registered = register_hotkeys(service, hot_keys, registered, map);
  EXPECT_EQ(not_registered, (std::vector<HotKey>{hot_keys[1], hot_keys[2], hot_keys[3], hot_keys[4]}));

  // The map is keyed by combination id, and the first of the two equal entries keeps its action,
  // Exit.
  const auto exit_id = id_of(HotKey{"C", {"ALT", "SHIFT"}});
  const auto f12_id = id_of(HotKey{"F12", {}});
  EXPECT_EQ(registered.size(), 2u);
  EXPECT_EQ(map.find(exit_id), HotkeyAction::Exit);
  EXPECT_EQ(map.find(f12_id), HotkeyAction::BackWindow);

  auto ok = logs.find("Registered hotkey");
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[0].level, Level::Info);
  EXPECT_EQ(ok[0].target, "tarvox_tabs::hotkey");
  // Log fields keep the key and modifiers as written in the configuration, not their normalised
  // form.
  EXPECT_EQ(ok[0].field("key"), "c");
  EXPECT_EQ(ok[0].field("modifiers"), R"(["alt", "Shift", "SUPER"])");
  EXPECT_EQ(ok[0].field("action"), "Exit");
  EXPECT_EQ(ok[1].field("key"), "f12");
  EXPECT_EQ(ok[1].field("modifiers"), "[]");
  EXPECT_EQ(ok[1].field("action"), "BackWindow");

  auto refused = logs.find("Failed to register hotkey");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].level, Level::Error);
  EXPECT_EQ(refused[0].field("key"), "C");
  EXPECT_EQ(refused[0].field("error"), "Alt+Shift+C is already registered");

  auto invalid = logs.find("Invalid key code");
  ASSERT_EQ(invalid.size(), 3u);
  EXPECT_EQ(invalid[0].level, Level::Warn);
  EXPECT_EQ(invalid[0].field("key"), "ESC");
  EXPECT_EQ(invalid[1].field("key"), "F13");
  EXPECT_EQ(invalid[2].field("key"), "");
}

// The interval is 150 ms from the last accepted press, and dropped presses do not move that
// reference. In the stream, 0 is taken, 40 to 120 are dropped, 160 is taken, 200 to 280 are
// dropped, 320 is taken. 149 is still inside the interval. A reading of -10, earlier than the
// stored press, also counts as inside.
TEST(HotkeyPass, RepeatsWithinTheIntervalOfTheLastAcceptedPressAreDropped) {
  struct Case {
    const char* name;
    std::vector<int> at_ms;  // clock readings when each press is taken
    std::vector<bool> accepted;
  };
  const Case cases[] = {
      {"steady stream 40 ms apart",
       {0, 40, 80, 120, 160, 200, 240, 280, 320, 360},
       {true, false, false, false, true, false, false, false, true, false}},
      {"boundary", {0, 149, 150}, {true, false, true}},
      {"clock earlier than the stored press", {0, -10, 150}, {true, false, true}},
  };
  for (const auto& c : cases) {
    // A fresh harness for each case, so no earlier accepted press affects the first one.
    Harness h;
    h.register_keys({kNext});
    const auto base = h.clock.now;
    std::vector<bool> accepted;
    for (int ms : c.at_ms) {
      h.clock.now = base + std::chrono::milliseconds(ms);
      accepted.push_back(h.press(id_of(kNext)));
    }
    EXPECT_EQ(accepted, c.accepted) << c.name;
  }
}

// The interval is kept per combination: a different combination 10 ms after an accepted press is
// still taken.
TEST(HotkeyPass, TwoCombinationsTenMillisecondsApartBothPass) {
  Harness h;
  h.register_keys({kNext, kBack});
  EXPECT_TRUE(h.press(id_of(kNext)));
  h.clock.advance(10ms);
  EXPECT_TRUE(h.press(id_of(kBack)));
  EXPECT_EQ(h.taken(), (std::vector{HotkeyAction::NextWindow, HotkeyAction::BackWindow}));
}

// A release gives no action and no log, and it does not set the last-press time, so a press 10 ms
// later is accepted.
TEST(HotkeyPass, AReleaseDoesNothingAndDoesNotCountAsAPress) {
  LogCapture logs;
  Harness h;
  h.register_keys({kNext});
  h.service.push(id_of(kNext), KeyState::Released);
  h.thread.pass(h.commands.second);
  EXPECT_TRUE(h.taken().empty());
  EXPECT_FALSE(logs.contains("Processing hotkey action"));
  h.clock.advance(10ms);
  EXPECT_TRUE(h.press(id_of(kNext)));
}

// With two commands and two events waiting, each pass takes one of each, command first. A pass
// reports Worked while it did something, Idle when both sources are empty, and Disconnected once
// the only sender is replaced.
TEST(HotkeyPass, OneCommandAndOneEventPerPassCommandFirst) {
  Harness h;
  h.send(HotkeyCommand{HotkeyCommand::Register{{kNext}}});
  h.send(HotkeyCommand{HotkeyCommand::Register{{kBack}}});
  h.service.push(id_of(kNext));
  h.service.push(id_of(kBack));

  // The press of kNext is taken after its registration, in the same pass.
  EXPECT_EQ(h.thread.pass(h.commands.second), HotkeyThread::Pass::Worked);
  EXPECT_EQ(h.thread.registered_hotkeys().size(), 1u);
  EXPECT_EQ(h.taken(), std::vector{HotkeyAction::NextWindow});

  EXPECT_EQ(h.thread.pass(h.commands.second), HotkeyThread::Pass::Worked);
  EXPECT_EQ(h.thread.registered_hotkeys().size(), 2u);
  EXPECT_EQ(h.taken(), std::vector{HotkeyAction::BackWindow});

  EXPECT_EQ(h.thread.pass(h.commands.second), HotkeyThread::Pass::Idle);
  h.commands.first = CommandSender{};
  EXPECT_EQ(h.thread.pass(h.commands.second), HotkeyThread::Pass::Disconnected);
}

// Reload first unregisters every held combination, then registers the new list in order. So
// Alt+Shift+2, kept in both sets, is released and taken again.
TEST(HotkeyPass, ReloadReplacesTheWholeSet) {
  LogCapture logs;
  Harness h;
  h.register_keys({kNext, kBack});
  const HotKey moved{"3", {"ALT", "SHIFT"}, HotkeyAction::NextWindow};
  // Clearing the calls leaves only the reload's own calls to compare.
  h.service.calls.clear();
  h.send(HotkeyCommand{HotkeyCommand::Reload{{moved, kBack}}});
  h.thread.pass(h.commands.second);

  // The combination that stayed is let go and taken again.
  EXPECT_EQ(h.service.calls, (std::vector<std::string>{"unregister Alt+Shift+1", "unregister Alt+Shift+2",
                                                       "register Alt+Shift+3", "register Alt+Shift+2"}));
  std::vector<std::string> order;
  for (const auto& e : logs.events())
    if (e.target == "tarvox_tabs::hotkey") order.push_back(e.message);
  // Only the last four hotkey messages are compared, because the first registration logged too.
  EXPECT_EQ(std::vector<std::string>(order.end() - 4, order.end()),
            (std::vector<std::string>{"Unregistered all hotkeys", "Registered hotkey", "Registered hotkey",
                                      "Hotkeys reloaded"}));

  EXPECT_FALSE(h.press(id_of(kNext)));  // the old combination has no action now
  h.clock.advance(10ms);
  // moved is a different combination from kNext's, so the interval does not apply to it.
  EXPECT_TRUE(h.press(id_of(moved)));
}

// The reply channel travels with the Reload command, and the answer lists what could not be
// registered. Here only held is refused, as if another program had grabbed it.
TEST(HotkeyPass, ReloadAnswersWithWhatItCouldNotRegister) {
  Harness h;
  const HotKey held{"3", {"ALT", "SHIFT"}, HotkeyAction::NextWindow};
  h.service.refuse.insert(id_of(held));
  auto [reply, answer] = make_reload_reply();
  h.send(HotkeyCommand{HotkeyCommand::Reload{{held, kBack}, std::move(reply)}});
  h.thread.pass(h.commands.second);
  auto outcome = answer.try_recv();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->refused, std::vector{held});
}

// Every unregister fails and each failure is warned with its id and error. The entries are still
// removed from the registered list and the map, so the reload completes and the old press has no
// action.
TEST(HotkeyPass, ReloadForgetsEntriesEvenWhenUnregisteringFails) {
  LogCapture logs;
  Harness h;
  h.register_keys({kNext, kBack});
  h.service.fail_unregister = true;
  h.send(HotkeyCommand{HotkeyCommand::Reload{{}}});
  h.thread.pass(h.commands.second);

  auto warned = logs.find("Failed to unregister hotkey");
  ASSERT_EQ(warned.size(), 2u);
  EXPECT_EQ(warned[0].level, Level::Warn);
  EXPECT_EQ(warned[0].field("id"), std::to_string(id_of(kNext)));
  EXPECT_EQ(warned[0].field("error"), "refused");
  EXPECT_TRUE(h.thread.registered_hotkeys().empty());
  EXPECT_EQ(h.map->size(), 0u);
  EXPECT_TRUE(logs.contains("Unregistered all hotkeys"));
  EXPECT_TRUE(logs.contains("Hotkeys reloaded"));
  EXPECT_FALSE(h.press(id_of(kNext)));
}

// The second thread shares h.map, so the id registered through h's thread maps to kNext's action
// here too. Its system, however, has an empty context, so a press only logs a warning.
TEST(HotkeyPass, WithoutContextOrSystem) {
  LogCapture logs;
  Harness h;
  h.register_keys({kNext});
  HotkeySystem empty{CommandSender{}, h.map};
  HotkeyThread thread{h.service, h.map, [&] { return h.clock.now; }, [&] { return &empty; }};
  h.service.push(id_of(kNext));
  thread.pass(h.commands.second);
  auto warned = logs.find("Hotkey context not initialized");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, Level::Warn);
  EXPECT_EQ(warned[0].target, "tarvox_tabs::hotkey");
  EXPECT_FALSE(logs.contains("Processing hotkey action"));

  // Without a hotkey system a press is dropped silently, yet it counts as accepted.
  logs.clear();
  h.system_set = false;
  EXPECT_FALSE(h.press(id_of(kNext)));
  EXPECT_TRUE(logs.events().empty());
  h.system_set = true;
  h.clock.advance(100ms);
  // Only 100 ms have passed since the dropped but counted press, which is under 150 ms, so this
  // press is also refused.
  EXPECT_FALSE(h.press(id_of(kNext)));
  EXPECT_FALSE(logs.contains("Processing hotkey action"));
}

// When the action cannot be handed over, the switch runs on the hotkey thread itself. This covers
// a full channel, a closed channel whose receiver is gone, and a context with no sender at all.
// Window 2 is then shown from the test's own thread, the one that ran the pass.
TEST(HotkeyPass, SwitchesOnTheHotkeyThreadWhenTheActionTaskCannotTakeIt) {
  testing::ConfigScope config;  // the switch reads the configuration
  enum class Channel { Full, Closed, Missing };
  for (auto channel : {Channel::Full, Channel::Closed, Channel::Missing}) {
    LogCapture logs;
    Harness h;
    h.register_keys({kNext});
    auto rt = runtime::Runtime::build().value();
    auto backend = std::make_shared<testing::FakeSystem>();
    auto bus = WindowEventBus::create();
    ASSERT_TRUE(bus->store_window(TabInstance{1, "a", true, std::nullopt}));
    ASSERT_TRUE(bus->store_window(TabInstance{2, "b", false, std::nullopt}));

    auto [tx, rx] = make_action_channel();
    std::optional<ActionSender> action_tx = tx;
    if (channel == Channel::Full) {
      // Filling the channel to kActionChannelCapacity makes the next try_send fail.
      for (std::size_t i = 0; i < kActionChannelCapacity; ++i) ASSERT_TRUE(tx.try_send(HotkeyAction::BackWindow));
    }
    if (channel == Channel::Closed) {
      // Moving the receiver into a local that ends at the brace destroys it, which closes the
      // channel.
      auto gone = std::move(rx);
    }
    if (channel == Channel::Missing) action_tx.reset();
    h.system.context.replace(HotkeyContext{rt, backend, bus, action_tx});

    h.service.push(id_of(kNext));
    h.thread.pass(h.commands.second);

    auto shown = backend->shown();
    ASSERT_EQ(shown.size(), 1u) << static_cast<int>(channel);
    EXPECT_EQ(shown[0].pid, 2u);
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(logs.contains("Processing hotkey action"));
    if (channel == Channel::Full) {
      EXPECT_EQ(rx.size(), kActionChannelCapacity);  // the waiting ones stay put
    }
    EXPECT_TRUE(wait_until([&] {
      for (const auto& w : bus->snapshot_windows())
        if (w.id == 2) return w.active;
      return false;
    }));
    // Each loop round shuts down its own runtime before the next builds another.
    rt->shutdown();
  }
}

// The hotkey thread on a thread of its own, with a fake service.
struct RunningHotkeyThread {
  std::pair<CommandSender, CommandReceiver> commands = make_command_channel();
  std::shared_ptr<ActionMap> map = std::make_shared<ActionMap>();
  std::pair<ActionSender, ActionReceiver> actions = make_action_channel();
  HotkeySystem system{CommandSender{}, map};
  testing::FakeHotkeyService* service = nullptr;
  std::thread thread;

  RunningHotkeyThread() {
    system.context.replace(HotkeyContext{nullptr, nullptr, nullptr, actions.first});
    std::promise<testing::FakeHotkeyService*> service_ready;
    HotkeyThreadOptions options;
    // The service is built on the hotkey thread. Its pointer is passed back through the promise,
    // and the constructor waits on that promise, so service is set before any test uses it.
    options.start_service = [&]() -> HotkeyServiceStart {
      auto made = std::make_unique<testing::FakeHotkeyService>();
      service_ready.set_value(made.get());
      return made;
    };
    options.system = [this] { return &system; };
    // The loop owns the command receiver and runs until the channel closes.
    thread = std::thread(run_hotkey_thread, std::move(commands.second), map, options);
    service = service_ready.get_future().get();
  }
  ~RunningHotkeyThread() {
    // Replacing the only sender closes the command channel, ending the loop so join returns.
    commands.first = CommandSender{};
    if (thread.joinable()) thread.join();
  }
  // Waits until the thread has gone to sleep once more since `since`.
  bool asleep_after(std::size_t since) {
    // wait_count rises each time the loop asks for the descriptor to sleep on, so a higher count
    // means it went back to sleep.
    return wait_until([&] { return service->wait_count() > since; });
  }
};

// A command sent while the thread sleeps must wake it even though the fake's descriptor shows
// nothing. A pushed event then wakes it through that descriptor. Closing the channel ends the loop
// with a log.
TEST(HotkeyThreadLoop, WakesForCommandsAndEventsAndEndsWithTheChannel) {
  LogCapture logs;
  RunningHotkeyThread t;

  // Sent while the thread sleeps with no X event to wake it.
  ASSERT_TRUE(t.asleep_after(0));
  // This count lets the test wait for the sleep after the registration, so the event is pushed
  // while the thread sleeps.
  const auto slept = t.service->wait_count();
  ASSERT_TRUE(t.commands.first.send(HotkeyCommand{HotkeyCommand::Register{{kNext}}}));
  ASSERT_TRUE(wait_until([&] { return logs.contains("Registered hotkey"); }));
  ASSERT_TRUE(t.asleep_after(slept));
  t.service->push(id_of(kNext));
  ASSERT_TRUE(wait_until([&] { return t.actions.second.size() == 1; }));

  t.commands.first = CommandSender{};
  t.thread.join();
  EXPECT_TRUE(logs.contains("Hotkey thread started"));
  EXPECT_TRUE(logs.contains("Hotkey command channel disconnected"));
}

TEST(HotkeyThreadLoop, PressesQueuedWhileAReloadWaitsOnTheServerAreAllTaken) {
  RunningHotkeyThread t;
  ASSERT_TRUE(t.commands.first.send(HotkeyCommand{HotkeyCommand::Register{{kNext, kBack}}}));
  ASSERT_TRUE(wait_until([&] { return t.map->size() == 2; }));

  // They come in while the Reload registers, with nothing on the descriptor.
  t.service->queue_on_next_register({id_of(kNext), id_of(kBack)});
  ASSERT_TRUE(t.commands.first.send(HotkeyCommand{HotkeyCommand::Reload{{kNext, kBack}}}));
  // Both presses must come out as actions even though the descriptor was never signalled for them.
  ASSERT_TRUE(wait_until([&] { return t.actions.second.size() == 2; }));
  std::vector<HotkeyAction> taken;
  while (auto a = t.actions.second.try_recv()) taken.push_back(*a);
  EXPECT_EQ(taken, (std::vector{HotkeyAction::NextWindow, HotkeyAction::BackWindow}));
}

// When the service fails to start, started receives false and the error is logged with the
// service's message. The command receiver is then dropped, so a later send fails.
TEST(HotkeyThreadLoop, AServiceThatCannotStartClosesTheCommandChannel) {
  LogCapture logs;
  auto [tx, rx] = make_command_channel();
  HotkeyThreadOptions options;
  options.start_service = []() -> HotkeyServiceStart {
    return std::unexpected(std::string("cannot connect to the X server: DISPLAY is not set"));
  };
  std::optional<bool> started;
  options.started = [&](bool ok) { started = ok; };
  run_hotkey_thread(std::move(rx), std::make_shared<ActionMap>(), options);

  EXPECT_EQ(started, false);
  auto failed = logs.find("Failed to start global hotkey service");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, Level::Error);
  EXPECT_EQ(failed[0].field("error"), "cannot connect to the X server: DISPLAY is not set");
  auto sent = tx.send(HotkeyCommand{HotkeyCommand::Register{{kNext}}});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "sending on a closed channel");
  // The failed send gives the unsent command back, with its one hot key intact.
  EXPECT_EQ(std::get<HotkeyCommand::Register>(sent.error().value.value).hot_keys.size(), 1u);
}

}  // namespace
}  // namespace tarvox
