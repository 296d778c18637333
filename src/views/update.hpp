// update.hpp: the focus report a tab click starts (update itself is declared
// with the other callbacks in app.hpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "events/bus.hpp"
#include "platform/ui/task.hpp"
#include "views/messages.hpp"

namespace tarvox {

// Tells the bus that the clicked window is now active; yields TaskDone, or
// BusError "Failed to report focus change: {}" when the bus refuses.
ui::Task<Message> report_tab_focus(std::shared_ptr<WindowEventBus> bus, std::optional<std::uint32_t> previous,
                                   std::uint32_t clicked);

}  // namespace tarvox
