// focus_cycling.cpp: the action task, the switch and the focus report.
#include "models/focus_cycling.hpp"

#include "logging/end_process.hpp"
#include "logging/log.hpp"
#include "models/hotkey.hpp"
#include "observers/utils.hpp"

namespace tarvox {

using logging::Fields;

// When HOTKEY_SYSTEM is empty the function returns at once, and the moved-in backend, bus, runtime
// and sender are released as the parameters go out of scope. Otherwise all four are stored
// together as one HotkeyContext through context.replace.
void set_hotkey_context(std::shared_ptr<SystemBackend> platform, std::shared_ptr<WindowEventBus> bus,
                        std::shared_ptr<runtime::Runtime> runtime, std::optional<ActionSender> action_tx) {
  HotkeySystem* system = HOTKEY_SYSTEM.get();
  if (system == nullptr) return;  // what was passed is released here
  system->context.replace(HotkeyContext{std::move(runtime), std::move(platform), std::move(bus), std::move(action_tx)});
}

// The system is looked up again for each action rather than once, so an action that finds no
// hotkey system is dropped and the loop keeps receiving. Each action runs inside the context's
// read callback.
asio::awaitable<void> consume_hotkey_actions(ActionReceiver actions, std::function<HotkeySystem*()> system) {
  if (!system) system = [] { return HOTKEY_SYSTEM.get(); };
  for (;;) {
    auto action = co_await actions.recv();
    if (!action) co_return;
    HotkeySystem* hotkeys = system();
    if (hotkeys == nullptr) continue;
    hotkeys->context.read([&](const HotkeyContext& context) { switch_window(context, *action); });
  }
}

// Only the first window marked active counts as current. Example: with three windows and the
// active one at index 2, NextWindow gives (2+1)%3 = 0 and BackWindow gives 1; with the active one
// at 0, BackWindow wraps to n-1 = 2. With no active window the first in tab order is the target
// and previous_id stays empty.
std::optional<SwitchTarget> choose_switch_target(const std::vector<TabInstance>& ordered, HotkeyAction action) {
  if (ordered.empty() || action == HotkeyAction::Exit) return std::nullopt;
  const std::size_t n = ordered.size();
  std::optional<std::size_t> current;
  for (std::size_t i = 0; i < n; ++i)
    if (ordered[i].active) {
      current = i;
      break;
    }
  if (!current) return SwitchTarget{std::nullopt, ordered.front().id};
  const std::size_t i = *current;
  const std::size_t target = action == HotkeyAction::NextWindow ? (i + 1) % n : (i == 0 ? n - 1 : i - 1);
  return SwitchTarget{ordered[i].id, ordered[target].id};
}

void switch_window(const HotkeyContext& context, HotkeyAction action) {
  if (action == HotkeyAction::Exit) {
    end_process(0);
  }
  auto snapshot = context.bus->snapshot_windows();
  TT_TRACE_F(kHotkeyTarget, (Fields{{"count", snapshot.size()}}), "Processing window switching");
  if (snapshot.empty()) return;
  // The snapshot is put in the configured tab order before choosing, so Next and Back follow that
  // order rather than the bus's.
  const auto ordered = apply_tab_order(snapshot, get_tabs_order());
  const auto choice = choose_switch_target(ordered, action);
  if (!choice) return;

  Fields fields{{"action", action_name(action)}};
  if (choice->previous_id) fields.emplace_back("prev_id", *choice->previous_id);
  fields.emplace_back("target_id", choice->target_id);
  TT_INFO_F(kHotkeyTarget, std::move(fields), "Switching window focus");

  // The window is shown on the calling thread, while the bus report is handed to the runtime as a
  // task, so switch_window does not wait for it.
  context.platform->show_window(choice->target_id);
  context.runtime->spawn(report_focus_change(context.bus, choice->previous_id, choice->target_id));
}

asio::awaitable<void> report_focus_change(std::shared_ptr<WindowEventBus> bus, std::optional<std::uint32_t> previous_id,
                                          std::uint32_t target_id) {
  auto reported = bus->focus_changed(previous_id, target_id);
  if (!reported) {
    Fields fields;
    // The field is always present in the warning: "None" stands in when no window had the focus
    // before.
    if (previous_id)
      fields.emplace_back("prev_id", *previous_id);
    else
      fields.emplace_back("prev_id", "None");
    fields.emplace_back("target_id", target_id);
    fields.emplace_back("error", reported.error().display());
    TT_WARN_F(kHotkeyTarget, std::move(fields), "Failed to report focus change");
  }
  co_return;
}

}  // namespace tarvox
