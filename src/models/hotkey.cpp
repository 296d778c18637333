// hotkey.cpp: the hotkey thread, its registrations and the press rules.
#include "models/hotkey.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "events/window.hpp"
#include "logging/end_process.hpp"
#include "logging/log.hpp"
#include "models/focus_cycling.hpp"
#include "platform/hotkeys/xcb_hotkey_service.hpp"
#include "platform/runtime/event_fd.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/wait_readable.hpp"
#include "platform/text/debug_text.hpp"
#include "platform/text/text.hpp"

namespace tarvox {

using logging::Fields;

// The key name is upper-cased before lookup, so case does not matter. An unknown key refuses the
// whole hotkey, but an unknown modifier name is just skipped, and the combination registers with
// the remaining modifiers.
std::optional<hotkeys::Combination> parse_combination(const HotKey& hot_key) {
  auto key = hotkeys::Key::from_name(text::to_upper(hot_key.key));
  if (!key) return std::nullopt;
  hotkeys::Modifiers modifiers;
  for (const auto& name : hot_key.modifiers)
    if (auto m = hotkeys::modifier_from_name(text::to_upper(name))) modifiers.add(*m);
  return hotkeys::Combination{modifiers, *key};
}

// Each element goes through debug_quote, and the elements are joined by ", " inside brackets, for
// the log field.
std::string modifiers_text(const std::vector<std::string>& modifiers) {
  std::string out = "[";
  for (std::size_t i = 0; i < modifiers.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_quote(modifiers[i]);
  }
  out += "]";
  return out;
}

// Returns the entries that were not registered, in input order. The two maps are written only
// after the service accepted the combination, so they hold accepted combinations only. If the
// service accepts the same combination twice, the later entry's action replaces the earlier one.
std::vector<HotKey> register_hotkeys(hotkeys::HotkeyService& service, const std::vector<HotKey>& hot_keys,
                                     RegisteredHotkeys& registered_hotkeys, ActionMap& action_map) {
  std::vector<HotKey> refused;
  for (const auto& hot_key : hot_keys) {
    auto combination = parse_combination(hot_key);
    if (!combination) {
      TT_WARN_F(kHotkeyTarget, (Fields{{"key", hot_key.key}}), "Invalid key code");
      refused.push_back(hot_key);
      continue;
    }
    if (auto done = service.register_hotkey(*combination); !done) {
      TT_ERROR_F(kHotkeyTarget, (Fields{{"key", hot_key.key}, {"error", done.error()}}), "Failed to register hotkey");
      refused.push_back(hot_key);
      continue;
    }
    const auto id = combination->id();
    registered_hotkeys.insert_or_assign(id, *combination);
    action_map.set(id, hot_key.action);
    TT_INFO_F(kHotkeyTarget,
              (Fields{{"key", hot_key.key},
                      {"modifiers", logging::DebugValue{modifiers_text(hot_key.modifiers)}},
                      {"action", action_name(hot_key.action)}}),
              "Registered hotkey");
  }
  return refused;
}

HotkeyThread::HotkeyThread(hotkeys::HotkeyService& service, std::shared_ptr<ActionMap> action_map, MonotonicClock now,
                           HotkeySystemLookup system)
    : service_(service), action_map_(std::move(action_map)), now_(std::move(now)), system_(std::move(system)) {}

// One pass takes at most one command and then at most one event, so the caller repeats passes
// while they report Worked. Disconnected is returned only when try_recv reports the channel
// closed, and then no event is read in that pass.
HotkeyThread::Pass HotkeyThread::pass(CommandReceiver& commands) {
  bool worked = false;
  if (auto command = commands.try_recv()) {
    handle(std::move(*command));
    worked = true;
  } else if (command.error() == runtime::TryRecvError::Closed) {
    return Pass::Disconnected;
  }
  if (auto event = service_.try_next_event()) {
    worked = true;
    if (event->state == hotkeys::KeyState::Pressed) press(event->id);
  }
  return worked ? Pass::Worked : Pass::Idle;
}

// Register adds to what is already registered without clearing, and its refused list is discarded.
// Any other command is a Reload, which clears everything first.
void HotkeyThread::handle(HotkeyCommand command) {
  std::visit(
      [this](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HotkeyCommand::Register>)
          register_hotkeys(service_, c.hot_keys, registered_, *action_map_);
        else
          reload(c);
      },
      command.value);
}

// A failed unregistration is only logged; the combination is still dropped from registered_ and
// the action map, so it is never retried.
void HotkeyThread::reload(const HotkeyCommand::Reload& command) {
  for (const auto& [id, combination] : registered_) {
    if (auto done = service_.unregister_hotkey(combination); !done)
      TT_WARN_F(kHotkeyTarget, (Fields{{"id", id}, {"error", done.error()}}), "Failed to unregister hotkey");
  }
  registered_.clear();
  action_map_->clear();
  TT_INFO(kHotkeyTarget, "Unregistered all hotkeys");
  auto refused = register_hotkeys(service_, command.hot_keys, registered_, *action_map_);
  TT_INFO(kHotkeyTarget, "Hotkeys reloaded");
  // Nobody may be waiting (the reply has no receiver): that is no failure.
  (void)command.reply.try_send(ReloadOutcome{std::move(refused)});
}

// Presses of one id closer than kRepeatInterval to the last accepted press are dropped. The time
// is stored before the action lookup, so a press with no action still starts the interval. If the
// clock reads earlier than the stored time, elapsed becomes zero and the press is dropped.
void HotkeyThread::press(std::uint32_t id) {
  // Taken when the event leaves the queue, not when the key went down.
  const auto now = now_();
  if (auto last = last_press_.find(id); last != last_press_.end()) {
    const auto elapsed = now > last->second ? now - last->second : std::chrono::steady_clock::duration::zero();
    if (elapsed < kRepeatInterval) return;
  }
  last_press_.insert_or_assign(id, now);

  HotkeySystem* system = system_();
  if (system == nullptr) return;
  auto action = action_map_->find(id);
  if (!action) return;

  // read returns false when no context is stored. Otherwise try_send hands the action to the
  // action task.
  const bool has_context = system->context.read([&](const HotkeyContext& context) {
    TT_INFO_F(kHotkeyTarget, (Fields{{"action", action_name(*action)}}), "Processing hotkey action");
    if (context.action_tx && context.action_tx->try_send(*action)) return;
    // No action task to take it (missing, full or gone): switch here so the press is not lost.
    switch_window(context, *action);
  });
  if (!has_context) TT_WARN(kHotkeyTarget, "Hotkey context not initialized");
}

// started reports at most once: true once the service is up, false on a start failure or when the
// thread ends before that. The final started(false) does nothing after a true.
void run_hotkey_thread(CommandReceiver commands, std::shared_ptr<ActionMap> action_map, HotkeyThreadOptions options) {
  bool announced = false;
  auto started = [&](bool ok) {
    if (announced) return;
    announced = true;
    if (options.started) options.started(ok);
  };
  try {
    TT_INFO(kHotkeyTarget, "Hotkey thread started");
    if (!options.start_service) {
      options.start_service = []() -> HotkeyServiceStart {
        auto service = hotkeys::XcbHotkeyService::start();
        if (!service) return std::unexpected(std::move(service.error()));
        return std::unique_ptr<hotkeys::HotkeyService>(std::move(*service));
      };
    }
    if (!options.now) options.now = [] { return std::chrono::steady_clock::now(); };
    if (!options.system) options.system = [] { return HOTKEY_SYSTEM.get(); };

    // The command channel's waker must be an EventFd, because its descriptor is polled together
    // with the service's. Otherwise the function throws, and the catch below ends the thread.
    auto wake = std::dynamic_pointer_cast<runtime::EventFd>(commands.waker());
    if (!wake) throw std::invalid_argument("a command channel without an event descriptor");
    // A negative descriptor means the event descriptor could not be made. It is handled like a
    // failed service start, without calling start_service.
    auto service = wake->fd() < 0 ? HotkeyServiceStart(std::unexpected("cannot create an event descriptor"))
                                  : options.start_service();
    if (!service) {
      TT_ERROR_F(kHotkeyTarget, (Fields{{"error", service.error()}}), "Failed to start global hotkey service");
      { auto gone = std::move(commands); }  // later sends fail: nobody will serve them
      started(false);
      return;
    }
    started(true);

    HotkeyThread thread(**service, std::move(action_map), options.now, options.system);
    for (;;) {
      // Drained before the queue is read: a send after this wakes the next wait.
      wake->drain();
      auto result = thread.pass(commands);
      while (result == HotkeyThread::Pass::Worked) result = thread.pass(commands);
      if (result == HotkeyThread::Pass::Disconnected) break;
      // The idle pass found no event queued and nothing left to send.
      const int fds[] = {wake->fd(), (*service)->wait_fd()};
      // The thread sleeps until a command wakes the event descriptor or the service has input. A
      // wait error throws and ends the thread.
      if (auto woke = runtime::wait_readable(fds); !woke)
        throw std::system_error(woke.error(), std::generic_category(), "waiting for hotkey input");
    }
    TT_INFO(kHotkeyTarget, "Hotkey command channel disconnected");
  } catch (const std::exception& e) {
    // Nothing may leave the thread; the hotkey thread just ends.
    TT_ERROR_F(kHotkeyTarget, (Fields{{"error", e.what()}}), "Hotkey thread failed");
  }
  started(false);
}

// The first call creates the system and later calls return it. The thread's start is awaited for
// at most five seconds; a timeout is ignored and the system is stored anyway.
HotkeySystem& create_hotkey_system() {
  if (auto* existing = HOTKEY_SYSTEM.get()) return *existing;
  auto [command_tx, command_rx] = make_command_channel();
  auto action_map = std::make_shared<ActionMap>();

  // The promise is shared with the thread. set_value runs only once because run_hotkey_thread
  // announces its start only once.
  auto ready = std::make_shared<std::promise<void>>();
  auto started = ready->get_future();
  try {
    std::thread([rx = std::move(command_rx), map = action_map, ready]() mutable {
      runtime::set_thread_name("tt-hotkeys");
      HotkeyThreadOptions options;
      options.started = [ready](bool) { ready->set_value(); };
      run_hotkey_thread(std::move(rx), std::move(map), std::move(options));
    }).detach();
  } catch (const std::system_error& e) {
    // The thread cannot be created, so fatal is called with the reason.
    fatal(fmt::format("FATAL: cannot start the hotkey thread: {}", e.what()));
  }
  // The service connects to the X server; once it is up (or has failed and
  // closed the channel) a send tells the truth about the thread.
  (void)started.wait_for(std::chrono::seconds(5));
  return *HOTKEY_SYSTEM.emplace(std::move(command_tx), std::move(action_map)).first;
}

}  // namespace tarvox
