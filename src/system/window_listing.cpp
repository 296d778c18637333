// window_listing.cpp: reading a window's pid and title, and a process's
// executable.
#include "system/window_listing.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "platform/text/text.hpp"
#include "platform/x11/property.hpp"

namespace tarvox::window_listing {

std::optional<std::uint32_t> window_pid(const xcb_get_property_reply_t* reply) {
  auto pid = x11::first_item32(reply);
  if (!pid || *pid == 0) return std::nullopt;
  return pid;
}

std::string window_title(const xcb_get_property_reply_t* reply, std::uint32_t pid) {
  auto name = x11::value_bytes(reply);
  if (name && !name->empty() && text::is_valid_utf8(*name)) return std::string(*name);
  return fmt::format("Tarvox (pid {})", pid);
}

bool is_game_executable(std::string_view exe) { return exe.find("Tarvox") != std::string_view::npos; }

std::string process_executable(std::uint32_t pid) {
  const std::string link = fmt::format("/proc/{}/exe", pid);
  std::string target(256, '\0');
  // readlink does not say how long the target is: grow until it fits.
  while (target.size() <= (std::size_t{1} << 20)) {
    ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return text::lossy_utf8(target);
    }
    target.resize(target.size() * 2);
  }
  return {};
}

}  // namespace tarvox::window_listing
