// xcb_hotkey_service.cpp: passive key grabs on the root window. Every grab is
// a checked request, so a combination another program holds is refused by
// name; each is grabbed once per NumLock/CapsLock/ScrollLock variant, and
// incoming states are masked with those lock bits before matching.
#include "platform/hotkeys/xcb_hotkey_service.hpp"

#include <fmt/format.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/x11/connection.hpp"
#include "platform/x11/reply.hpp"

namespace tarvox::hotkeys {
namespace {

constexpr std::uint32_t kNumLockSym = 0xff7f;
constexpr std::uint32_t kScrollLockSym = 0xff14;
constexpr std::uint32_t kAltLSym = 0xffe9;
constexpr std::uint32_t kAltRSym = 0xffea;
// Shift, Lock, Control and Mod1-Mod5: the bits of a key event's state that are modifiers.
constexpr std::uint16_t kModifierBits = 0x00ff;

constexpr std::string_view kStopped = "the hotkey service has stopped";

struct KeySymbolsDeleter {
  void operator()(xcb_key_symbols_t* k) const { xcb_key_symbols_free(k); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// The key codes that produce a keysym in the current keyboard map.
std::vector<xcb_keycode_t> keycodes_of(xcb_key_symbols_t* keysyms, std::uint32_t keysym) {
  std::vector<xcb_keycode_t> out;
  x11::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(keysyms, keysym));
  if (!codes) return out;
  for (const xcb_keycode_t* c = codes.get(); *c != XCB_NO_SYMBOL; ++c)
    if (std::find(out.begin(), out.end(), *c) == out.end()) out.push_back(*c);
  return out;
}

struct ModifierMasks {
  std::uint16_t alt = XCB_MOD_MASK_1;
  std::uint16_t num_lock = 0;
  std::uint16_t caps_lock = XCB_MOD_MASK_LOCK;
  std::uint16_t scroll_lock = 0;

  std::uint16_t locks() const { return static_cast<std::uint16_t>(num_lock | caps_lock | scroll_lock); }

  // Every combination of the lock bits, none included: each grab is made once per entry.
  std::vector<std::uint16_t> lock_variants() const {
    std::vector<std::uint16_t> bits;
    for (std::uint16_t b : {num_lock, caps_lock, scroll_lock})
      if (b != 0 && b != alt && std::find(bits.begin(), bits.end(), b) == bits.end()) bits.push_back(b);
    std::vector<std::uint16_t> variants;
    for (unsigned subset = 0; subset < (1u << bits.size()); ++subset) {
      std::uint16_t mask = 0;
      for (std::size_t i = 0; i < bits.size(); ++i)
        if (subset & (1u << i)) mask |= bits[i];
      variants.push_back(mask);
    }
    return variants;
  }
};

// Reads which modifier bits NumLock, ScrollLock and Alt sit on; a missing
// reply keeps the usual layout (Alt on Mod1, no NumLock or ScrollLock bit).
ModifierMasks read_masks(xcb_connection_t* conn, xcb_key_symbols_t* keysyms) {
  ModifierMasks masks;
  auto reply = x11::wait_reply(xcb_get_modifier_mapping_reply, conn, xcb_get_modifier_mapping(conn));
  if (!reply) return masks;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int per = reply->keycodes_per_modifier;
  auto mask_of = [&](std::uint32_t keysym) -> std::uint16_t {
    auto wanted = keycodes_of(keysyms, keysym);
    for (int mod = 0; mod < 8; ++mod)
      for (int j = 0; j < per; ++j) {
        xcb_keycode_t code = codes[mod * per + j];
        if (code != 0 && std::find(wanted.begin(), wanted.end(), code) != wanted.end())
          return static_cast<std::uint16_t>(1u << mod);
      }
    return 0;
  };
  masks.num_lock = mask_of(kNumLockSym);
  masks.scroll_lock = mask_of(kScrollLockSym);
  std::uint16_t alt = mask_of(kAltLSym);
  if (alt == 0) alt = mask_of(kAltRSym);
  if (alt != 0) masks.alt = alt;
  return masks;
}

using Answer = std::expected<void, std::string>;

struct Grab {
  Combination combination;
  std::uint16_t modifiers;  // the X modifier bits, without lock bits
  std::vector<xcb_keycode_t> codes;
};

// One passive grab on the server: a modifier state and a key code.
using GrabbedKey = std::pair<std::uint16_t, xcb_keycode_t>;
using GrabbedKeys = std::set<GrabbedKey>;

}  // namespace

struct XcbHotkeyService::Impl {
  explicit Impl(x11::Connection connection) : conn(std::move(connection)), root(conn.root()) {}

  x11::Connection conn;
  xcb_window_t root;
  KeySymbols keysyms;
  ModifierMasks masks;
  bool stopped = false;  // the connection was lost: nothing works any more

  std::map<std::uint32_t, Grab> grabs;
  // What this connection holds on the server. Grabs belong to the connection,
  // not to a combination: after a keyboard map change two combinations may
  // have traded key codes, and one's release must not take the other's grab.
  GrabbedKeys on_server;
  std::unordered_map<xcb_keycode_t, std::uint32_t> held;  // key code pressed → id, until released

  bool ended() {
    if (!stopped && conn.has_error()) stopped = true;
    return stopped;
  }

  std::uint16_t x_modifiers(Modifiers m) const {
    std::uint16_t bits = 0;
    if (m.has(Modifier::Alt)) bits |= masks.alt;
    if (m.has(Modifier::Control)) bits |= XCB_MOD_MASK_CONTROL;
    if (m.has(Modifier::Shift)) bits |= XCB_MOD_MASK_SHIFT;
    return bits;
  }

  void ungrab_keys(const GrabbedKeys& keys) {
    for (const auto& [state, code] : keys) {
      xcb_ungrab_key(conn.get(), code, root, state);
      on_server.erase({state, code});
    }
  }

  // Grabs each key with a checked request and records those the server
  // granted; gives the first refusal's error code.
  std::optional<std::uint8_t> grab_keys(const GrabbedKeys& keys, GrabbedKeys& granted) {
    std::vector<std::pair<GrabbedKey, xcb_void_cookie_t>> cookies;
    for (const auto& [state, code] : keys)
      cookies.emplace_back(GrabbedKey{state, code}, xcb_grab_key_checked(conn.get(), 0, root, state, code,
                                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<std::uint8_t> refused;
    for (const auto& [key, cookie] : cookies) {
      if (auto error = x11::request_error(conn.get(), cookie)) {
        if (!refused) refused = error;
        continue;
      }
      granted.insert(key);
      on_server.insert(key);
    }
    return refused;
  }

  // The keys every registered combination needs now.
  GrabbedKeys wanted() const {
    GrabbedKeys keys;
    for (const auto& [id, grab] : grabs) keys.merge(grabbed_keys(grab, masks));
    return keys;
  }

  // Keys of `from` that `of` lacks.
  static GrabbedKeys missing(const GrabbedKeys& from, const GrabbedKeys& of) {
    GrabbedKeys out;
    std::ranges::set_difference(from, of, std::inserter(out, out.end()));
    return out;
  }

  Answer do_register(const Combination& combination) {
    const auto id = combination.id();
    if (grabs.contains(id)) return std::unexpected(fmt::format("{} is already registered", combination.text()));
    Grab grab{combination, x_modifiers(combination.modifiers), keycodes_of(keysyms.get(), combination.key.keysym())};
    if (grab.codes.empty())
      return std::unexpected(fmt::format("no key of the keyboard produces {}", combination.key.name()));

    GrabbedKeys granted;
    const auto refused = grab_keys(missing(grabbed_keys(grab, masks), on_server), granted);
    if (xcb_connection_has_error(conn.get())) return std::unexpected(std::string("the X connection was lost"));
    if (refused) {
      ungrab_keys(granted);  // only what this request got; the other program keeps its grab
      if (*refused == XCB_ACCESS)
        return std::unexpected(fmt::format("{} is already grabbed by another program", combination.text()));
      return std::unexpected(
          fmt::format("the X server refused to grab {} (error code {})", combination.text(), *refused));
    }
    grabs.emplace(id, std::move(grab));
    return {};
  }

  Answer do_unregister(const Combination& combination) {
    auto it = grabs.find(combination.id());
    if (it == grabs.end()) return std::unexpected(fmt::format("{} is not registered", combination.text()));
    std::erase_if(held, [&](const auto& entry) { return entry.second == it->first; });
    grabs.erase(it);
    ungrab_keys(missing(on_server, wanted()));
    // A round trip: once the answer is given, the server has let go, and
    // another program may take the combination.
    x11::wait_reply(xcb_get_input_focus_reply, conn.get(), xcb_get_input_focus(conn.get()));
    return {};
  }

  // The keys a grab needs on the server.
  static GrabbedKeys grabbed_keys(const Grab& grab, const ModifierMasks& with) {
    GrabbedKeys keys;
    for (auto code : grab.codes)
      for (auto variant : with.lock_variants())
        keys.emplace(static_cast<std::uint16_t>(grab.modifiers | variant), code);
    return keys;
  }

  // After a keyboard or modifier map change key codes and lock bits may have
  // moved. Only what changed is touched, so a key that stays grabbed is never
  // let go: the server also reports a map change when another input device
  // starts typing, and a press in the middle of a blanket re-grab would be
  // lost. Keys no combination needs any more go first, then the missing ones
  // are grabbed; what the server refuses is left out and tried again at the
  // next change.
  void regrab() {
    masks = read_masks(conn.get(), keysyms.get());
    for (auto& [id, grab] : grabs) {
      grab.modifiers = x_modifiers(grab.combination.modifiers);
      grab.codes = keycodes_of(keysyms.get(), grab.combination.key.keysym());
    }
    const GrabbedKeys needed = wanted();
    ungrab_keys(missing(on_server, needed));
    GrabbedKeys granted;
    (void)grab_keys(missing(needed, on_server), granted);
  }

  // The hotkey event a press or release of a grabbed key makes; a keyboard
  // map change regrabs and makes none.
  std::optional<HotkeyEvent> handle_event(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        const auto state = static_cast<std::uint16_t>(key->state & kModifierBits & ~masks.locks());
        for (const auto& [id, grab] : grabs) {
          if (grab.modifiers != state) continue;
          if (std::find(grab.codes.begin(), grab.codes.end(), key->detail) == grab.codes.end()) continue;
          held[key->detail] = id;
          return HotkeyEvent{id, KeyState::Pressed};
        }
        return std::nullopt;
      }
      case XCB_KEY_RELEASE: {
        // Matched by key code: the modifiers may be gone before the key is.
        const auto* key = reinterpret_cast<xcb_key_release_event_t*>(event);
        auto it = held.find(key->detail);
        if (it == held.end()) return std::nullopt;
        const HotkeyEvent released{it->second, KeyState::Released};
        held.erase(it);
        return released;
      }
      case XCB_MAPPING_NOTIFY: {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        if (mapping->request == XCB_MAPPING_POINTER) return std::nullopt;
        xcb_refresh_keyboard_mapping(keysyms.get(), mapping);
        regrab();
        return std::nullopt;
      }
      default:
        return std::nullopt;  // errors of unchecked requests and anything else: nothing to do
    }
  }

  std::expected<HotkeyEvent, runtime::TryRecvError> next_event() {
    if (ended()) return std::unexpected(runtime::TryRecvError::Closed);
    // A flush may read what the server sent into xcb's queue, where waiting
    // on the socket would not see it: flush first, then take the queue.
    xcb_flush(conn.get());
    while (x11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(conn.get())})
      if (auto hotkey = handle_event(event.get())) return *hotkey;
    if (ended()) return std::unexpected(runtime::TryRecvError::Closed);
    return std::unexpected(runtime::TryRecvError::Empty);
  }
};

XcbHotkeyService::XcbHotkeyService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

XcbHotkeyService::~XcbHotkeyService() = default;

std::expected<std::unique_ptr<XcbHotkeyService>, std::string> XcbHotkeyService::start() {
  auto connection = x11::Connection::connect();
  if (!connection) return std::unexpected("cannot connect to the X server: " + connection.error());
  auto impl = std::make_unique<Impl>(std::move(*connection));

  impl->keysyms.reset(xcb_key_symbols_alloc(impl->conn.get()));
  if (!impl->keysyms) return std::unexpected(std::string("cannot read the keyboard map"));
  impl->masks = read_masks(impl->conn.get(), impl->keysyms.get());
  if (impl->conn.has_error())
    return std::unexpected(std::string("the X connection was lost while reading the keyboard map"));
  return std::make_unique<XcbHotkeyService>(std::move(impl));
}

std::expected<void, std::string> XcbHotkeyService::register_hotkey(const Combination& combination) {
  if (impl_->ended()) return std::unexpected(std::string(kStopped));
  return impl_->do_register(combination);
}

std::expected<void, std::string> XcbHotkeyService::unregister_hotkey(const Combination& combination) {
  if (impl_->ended()) return std::unexpected(std::string(kStopped));
  return impl_->do_unregister(combination);
}

std::expected<HotkeyEvent, runtime::TryRecvError> XcbHotkeyService::try_next_event() { return impl_->next_event(); }

int XcbHotkeyService::wait_fd() const { return impl_->conn.has_error() ? -1 : impl_->conn.fd(); }

}  // namespace tarvox::hotkeys
