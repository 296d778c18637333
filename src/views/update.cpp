// update.cpp: the one place the GUI state changes, one message at a time.
#include "views/update.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <asio/awaitable.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "events/bus.hpp"
#include "logging/log.hpp"
#include "models/config.hpp"
#include "observers/utils.hpp"
#include "views/app.hpp"
#include "views/settings/handlers.hpp"
#include "views/sizing.hpp"

namespace tarvox {
namespace {

constexpr std::string_view kTarget = "tarvox_tabs::gui";
constexpr std::string_view kRedacted = "<redacted>";

using MsgTask = ui::Task<Message>;

template <class T>
std::string list_text(const std::vector<T>& items) {
  return fmt::format("[{}]", fmt::join(items, ", "));
}

// The stored fingerprint lets apply_windows skip a resize when a later full list matches the
// current layout.
void refresh_fingerprint(TarvoxTabs& state) { state.fingerprint = layout_fingerprint(state); }

void refresh_bar_width(TarvoxTabs& state) { state.bar_width = bar_width_for(state.tabs.size()); }

// Truncates toward zero, saturating at the limits; NaN gives 0.
std::int32_t saturating_i32(float value) {
  // NaN is handled first: every comparison with it is false, and casting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  // The value is widened to double because INT32_MAX (2147483647) is exact there but rounds up to
  // 2147483648 as a float. For example, 3e9 saturates to the maximum and -12.7 becomes -12.
  const double v = value;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

MsgTask on_window_detected(TarvoxTabs& state, TabInstance instance) {
  TT_DEBUG(kTarget, "Window detected: '{}' (ID: {})", instance.title, instance.id);
  const std::uint32_t id = instance.id;
  // A duplicate detection changes nothing: no snapshot is read and no resize is made.
  if (std::ranges::any_of(state.tabs, [&](const TabInstance& t) { return t.id == id; })) {
    TT_DEBUG(kTarget, "Window already exists in UI: ID {}", id);
    return MsgTask::none();
  }

  // Drop tabs whose windows the registry no longer has; an empty snapshot
  // (registry busy, or empty) proves nothing, so nothing is dropped then.
  const std::vector<TabInstance> snapshot = state.bus ? state.bus->snapshot_windows() : std::vector<TabInstance>{};
  if (!snapshot.empty()) {
    std::unordered_set<std::uint32_t> known;
    for (const TabInstance& t : snapshot) known.insert(t.id);
    std::vector<std::uint32_t> stale;
    for (const TabInstance& t : state.tabs)
      if (!known.contains(t.id)) stale.push_back(t.id);
    if (!stale.empty()) {
      TT_DEBUG(kTarget, "Removing {} stale instance(s) on WindowDetected reconcile: {}", stale.size(),
               list_text(stale));
      // Only tabs the registry knows are kept. The new instance is appended afterwards, so it
      // stays even if the snapshot lacks it.
      retain_tabs(state.tabs, known);
    }
  }

  state.tabs.push_back(std::move(instance));
  // The order is reapplied so the new tab lands where the saved order puts it.
  state.tabs = apply_tab_order(std::move(state.tabs), get_tabs_order());
  refresh_fingerprint(state);
  TT_INFO(kTarget, "Added new window: '{}' (ID: {})", kRedacted, id);
  refresh_bar_width(state);
  // The width and fingerprint are set first, so the resize task uses the new tab count.
  return window_size(state);
}

MsgTask on_window_closed(TarvoxTabs& state, std::uint32_t id) {
  TT_INFO(kTarget, "Window closed: ID {} - Current instances: {}", id, state.tabs.size());
  // erase_if returns how many tabs it removed; zero means the id was unknown, and nothing is
  // refreshed or resized.
  const auto removed = std::erase_if(state.tabs, [&](const TabInstance& t) { return t.id == id; });
  if (removed == 0) {
    TT_DEBUG(kTarget, "Window ID {} not found in UI instances", id);
    return MsgTask::none();
  }
  refresh_fingerprint(state);
  refresh_bar_width(state);
  TT_INFO(kTarget, "Removed window: '{}' (ID: {})", kRedacted, id);
  return window_size(state);
}

MsgTask on_focus_changed(TarvoxTabs& state, std::uint32_t current) {
  TT_DEBUG(kTarget, "Focus changed to window ID: {}", current);
  bool found = false;
  bool changed = false;
  // One tab is active, as in the registry: the one the focus went to.
  for (TabInstance& tab : state.tabs) {
    const bool active = tab.id == current;
    found = found || active;
    // The changed flag turns true if any tab's flag flips. Only then is the fingerprint redone. No
    // resize follows, because the window size does not depend on active flags. When `current` is
    // not in the list, every tab ends inactive.
    changed = changed || tab.active != active;
    tab.active = active;
  }
  if (!found) TT_DEBUG(kTarget, "Focus target {} not in UI yet", current);
  if (changed) refresh_fingerprint(state);
  return MsgTask::none();
}

MsgTask on_title_changed(TarvoxTabs& state, std::uint32_t id, std::string new_title) {
  TT_INFO(kTarget, "📝 Window {} title changed: '{}' → '{}'", id, kRedacted, kRedacted);
  const auto tab = std::ranges::find_if(state.tabs, [&](const TabInstance& t) { return t.id == id; });
  if (tab == state.tabs.end()) {
    TT_DEBUG(kTarget, "TitleChanged for window {} not in UI (bus will synthesize WindowDetected if needed)", id);
    return MsgTask::none();
  }
  // The name is parsed before the title is moved into the tab.
  tab->char_name = parse_character_name(new_title);
  tab->title = std::move(new_title);
  // A client starts at its login screen: its title names the character only
  // later, and the saved order can place it only then.
  state.tabs = apply_tab_order(std::move(state.tabs), get_tabs_order());
  refresh_fingerprint(state);
  TT_INFO(kTarget, "Updated instance {} with new title: '{}'", id, kRedacted);
  // A newly parsed name can add a colour row, so the window size is recomputed.
  return window_size(state);
}

MsgTask on_bus_event(TarvoxTabs& state, WindowEvent event) {
  TT_INFO(kTarget, "Window event received: {}", debug_text(event));
  return std::visit(
      [&](auto&& e) -> MsgTask {
        using E = std::decay_t<decltype(e)>;
        // The events that change the registry, numbered under its lock.
        if constexpr (std::is_same_v<E, events::WindowDetected> || std::is_same_v<E, events::WindowClosed> ||
                      std::is_same_v<E, events::FocusChanged> || std::is_same_v<E, events::TitleChanged>)
          state.newest_change = std::max(state.newest_change, e.sequence);
        if constexpr (std::is_same_v<E, events::WindowDetected>) {
          return on_window_detected(state, std::move(e.instance));
        } else if constexpr (std::is_same_v<E, events::WindowClosed>) {
          return on_window_closed(state, e.window_id);
        } else if constexpr (std::is_same_v<E, events::FocusChanged>) {
          return on_focus_changed(state, e.current_id);
        } else if constexpr (std::is_same_v<E, events::TitleChanged>) {
          return on_title_changed(state, e.window_id, std::move(e.new_title));
        } else if constexpr (std::is_same_v<E, events::WindowListRefreshed>) {
          // Nothing orders the initial list against the bus stream: a list
          // copied before an event already handled would drop its window.
          if (e.sequence < state.newest_change && state.bus) {
            TT_DEBUG(kTarget, "Window list older than the last window event; reading it again");
            return initial_window_list(state.bus);
          }
          TT_DEBUG(kTarget, "Window list refreshed: {} instances", e.instances.size());
          return apply_windows(state, std::move(e.instances));
        } else if constexpr (std::is_same_v<E, events::RefreshRequested>) {
          TT_INFO(kTarget, "Refresh requested (legacy) - reactive system handles updates automatically");
          return MsgTask::none();
        } else if constexpr (std::is_same_v<E, events::ShowWindowRequested>) {
          TT_INFO(kTarget, "Show window requested: ID {}", e.window_id);
          // The window manager is asked right here, on the GUI thread.
          if (state.system) state.system->show_window(e.window_id);
          return MsgTask::none();
        } else if constexpr (std::is_same_v<E, events::WindowShown>) {
          TT_INFO(kTarget, "Window {} shown successfully", e.window_id);
          return MsgTask::none();
        } else if constexpr (std::is_same_v<E, events::ShowWindowFailed>) {
          TT_ERROR(kTarget, "Failed to show window {}: {}", e.window_id, e.error);
          return MsgTask::none();
        } else if constexpr (std::is_same_v<E, events::TabOrderChanged>) {
          TT_INFO(kTarget, "Tab order changed: {}", list_text(e.new_order));
          return MsgTask::none();
        } else {
          // Any new event type fails to compile here until it gets a branch above.
          static_assert(std::is_same_v<E, events::SystemError>);
          TT_ERROR(kTarget, "System error during {}: {}", e.operation, e.error);
          return MsgTask::none();
        }
      },
      event);
}

MsgTask on_tab_clicked(TarvoxTabs& state, std::uint32_t id) {
  TT_INFO(kTarget, "Tab clicked: {}", id);
  // Blocks the GUI thread until the window manager has been asked.
  if (state.system) state.system->show_window(id);
  std::optional<std::uint32_t> previous;
  // The member pointer projects each tab to its active flag, so this finds the first active tab.
  if (const auto active = std::ranges::find_if(state.tabs, &TabInstance::active); active != state.tabs.end())
    previous = active->id;
  // The flags move only when the resulting FocusChanged comes back.
  return report_tab_focus(state.bus, previous, id);
}

MsgTask on_window_moved(TarvoxTabs& state, float x, float y) {
  if (!state.settings.open) return MsgTask::none();
  state.settings.draft.x = std::to_string(saturating_i32(x));
  state.settings.draft.y = std::to_string(saturating_i32(y));
  return MsgTask::none();
}

MsgTask on_drag_started(const TarvoxTabs& state) {
  // The id cached from WindowIdReceived avoids a lookup; without it, the id is fetched when the
  // task runs.
  if (state.main_window_id) return ui::start_drag<Message>(*state.main_window_id);
  return MsgTask::query(
      [](std::optional<ui::WindowId> id) { return id ? ui::start_drag<Message>(*id) : MsgTask::none(); });
}

asio::awaitable<Message> report_focus(std::shared_ptr<WindowEventBus> bus, std::optional<std::uint32_t> previous,
                                      std::uint32_t clicked) {
  auto reported = bus->focus_changed(previous, clicked);
  // The coroutine's share of the bus is dropped as soon as the report is made.
  bus.reset();
  if (reported) co_return msg::TaskDone{};
  co_return msg::BusError{fmt::format("Failed to report focus change: {}", reported.error().display())};
}

}  // namespace

ui::Task<Message> report_tab_focus(std::shared_ptr<WindowEventBus> bus, std::optional<std::uint32_t> previous,
                                   std::uint32_t clicked) {
  return MsgTask::perform(
      [bus = std::move(bus), previous, clicked]() mutable { return report_focus(std::move(bus), previous, clicked); });
}

ui::Task<Message> update(TarvoxTabs& state, Message message) {
  return std::visit(
      [&](auto&& m) -> MsgTask {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, msg::TaskDone>) {
          // TaskDone only ends a task or stands for an ignored window event, so there is nothing
          // to do.
          return MsgTask::none();
        } else if constexpr (std::is_same_v<M, msg::TabClicked>) {
          return on_tab_clicked(state, m.id);
        } else if constexpr (std::is_same_v<M, msg::Settings>) {
          return update_settings(state, std::move(m.message));
        } else if constexpr (std::is_same_v<M, msg::BusError>) {
          TT_ERROR(kTarget, "Event bus error: {}", m.text);
          return MsgTask::none();
        } else if constexpr (std::is_same_v<M, msg::BusEvent>) {
          return on_bus_event(state, std::move(m.event));
        } else if constexpr (std::is_same_v<M, msg::WindowMoved>) {
          return on_window_moved(state, m.x, m.y);
        } else if constexpr (std::is_same_v<M, msg::DragStarted>) {
          return on_drag_started(state);
        } else if constexpr (std::is_same_v<M, msg::DragReleased>) {
          // Releasing the drag saves the settings as Save would. The new position is already in
          // the draft from WindowMoved.
          return update_settings(state, settings_msg::Save{});
        } else {
          static_assert(std::is_same_v<M, msg::WindowIdReceived>);
          // The id is kept so later drag starts can skip the window query.
          state.main_window_id = m.id;
          return MsgTask::none();
        }
      },
      std::move(message));
}

}  // namespace tarvox
