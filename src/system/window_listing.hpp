// window_listing.hpp: the steps of listing game windows that only look at
// replies and texts, apart from the X round trips so they can be tested alone.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvox::window_listing {

// The process id in a _NET_WM_PID reply; none when there is no reply (the
// window is gone), no 32-bit item, or the id is 0.
std::optional<std::uint32_t> window_pid(const xcb_get_property_reply_t* reply);

// _NET_WM_NAME of any type when it is non-empty valid UTF-8; else the
// fallback "Tarvox (pid {pid})".
std::string window_title(const xcb_get_property_reply_t* reply, std::uint32_t pid);

// A game process runs an executable whose path holds "Tarvox" (case matters).
bool is_game_executable(std::string_view exe);

// The target of /proc/{pid}/exe, invalid UTF-8 replaced by U+FFFD; empty when
// the link cannot be read (the process is gone, or not ours to look at).
std::string process_executable(std::uint32_t pid);

}  // namespace tarvox::window_listing
