// The global hotkey service against a real X server.
#include "platform/hotkeys/xcb_hotkey_service.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/wait_readable.hpp"
#include "platform/x11/reply.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"

namespace tarvox::hotkeys {
namespace {

using namespace std::chrono_literals;
using testing::wait_until;
using testing::XSession;

const Combination kAltShift1{{Modifier::Alt, Modifier::Shift}, *Key::from_name("1")};
const Combination kAltShift2{{Modifier::Alt, Modifier::Shift}, *Key::from_name("2")};

void xdotool(const XSession& session, const std::vector<std::string>& args) {
  ASSERT_TRUE(session.xdotool(args)) << args[0] << " " << args[1];
}

// The lock bits the server holds now, read from the pointer's modifier state.
std::uint16_t modifier_state(const XSession& session) {
  auto reply = x11::wait_reply(xcb_query_pointer_reply, session.connection(),
                               xcb_query_pointer(session.connection(), session.root()));
  return reply ? reply->mask : 0;
}

// Waits for a press and the release of `id`, whatever else came first.
bool saw_press_and_release(XcbHotkeyService& service, std::uint32_t id) {
  bool pressed = false;
  return wait_until([&] {
    while (auto event = service.try_next_event()) {
      if (event->id != id) continue;
      if (event->state == KeyState::Pressed)
        pressed = true;
      else if (pressed)
        return true;
    }
    return false;
  });
}

// Grabs a combination on the session's own connection, as another program
// would: the error code, or nothing when the server granted it.
std::optional<std::uint8_t> grab_elsewhere(const XSession& session, std::uint32_t keysym, std::uint16_t mods) {
  auto* keysyms = xcb_key_symbols_alloc(session.connection());
  x11::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(keysyms, keysym));
  xcb_key_symbols_free(keysyms);
  if (!codes) throw std::runtime_error("no key code for the keysym");
  auto cookie = xcb_grab_key_checked(session.connection(), 0, session.root(), mods, codes.get()[0], XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC);
  return x11::request_error(session.connection(), cookie);
}

TEST(XcbHotkeyService, APressReachesItWhateverLocksAreOn) {
  XSession session;
  session.export_environment();
  auto service = XcbHotkeyService::start();
  ASSERT_TRUE(service) << service.error();
  ASSERT_TRUE((*service)->register_hotkey(kAltShift1));

  struct Step {
    const char* toggle;  // lock key pressed before the hotkey, or null
    std::uint16_t expected_locks;
  };
  // NumLock sits on Mod2 in the server's default map.
  const Step steps[] = {
      {nullptr, 0},
      {"Num_Lock", XCB_MOD_MASK_2},
      {"Caps_Lock", XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK},
      {"Num_Lock", XCB_MOD_MASK_LOCK},
  };
  for (const auto& step : steps) {
    if (step.toggle) xdotool(session, {"key", step.toggle});
    ASSERT_TRUE(wait_until([&] {
      return (modifier_state(session) & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK)) == step.expected_locks;
    })) << (step.toggle ? step.toggle : "none");
    xdotool(session, {"key", "alt+shift+1"});
    EXPECT_TRUE(saw_press_and_release(**service, kAltShift1.id())) << (step.toggle ? step.toggle : "none");
  }
}

TEST(XcbHotkeyService, RefusesWhatItOrAnotherProgramHolds) {
  XSession session;
  session.export_environment();
  auto service = XcbHotkeyService::start();
  ASSERT_TRUE(service) << service.error();

  ASSERT_FALSE(grab_elsewhere(session, kAltShift2.key.keysym(), XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT));
  auto refused = (*service)->register_hotkey(kAltShift2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Alt+Shift+2 is already grabbed by another program");

  ASSERT_TRUE((*service)->register_hotkey(kAltShift1));
  auto twice = (*service)->register_hotkey(kAltShift1);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "Alt+Shift+1 is already registered");
  // While held, every lock variant is ours: another program cannot take one.
  EXPECT_EQ(grab_elsewhere(session, kAltShift1.key.keysym(), XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2),
            XCB_ACCESS);
}

// Whether the service holds `mods` + the key that produces `keysym` now,
// with every NumLock and CapsLock variant: another program is refused each.
// A probe the server grants is let go at once.
bool held_by_the_service(const XSession& session, std::uint32_t keysym, std::uint16_t mods) {
  const std::uint16_t variants[] = {0, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
  for (const std::uint16_t locks : variants) {
    auto* keysyms = xcb_key_symbols_alloc(session.connection());
    x11::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(keysyms, keysym));
    xcb_key_symbols_free(keysyms);
    if (!codes) return false;
    const auto state = static_cast<std::uint16_t>(mods | locks);
    auto cookie = xcb_grab_key_checked(session.connection(), 0, session.root(), state, codes.get()[0],
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (x11::request_error(session.connection(), cookie) != XCB_ACCESS) {
      xcb_ungrab_key(session.connection(), codes.get()[0], session.root(), state);
      x11::wait_reply(xcb_get_input_focus_reply, session.connection(), xcb_get_input_focus(session.connection()));
      return false;
    }
  }
  return true;
}

// The keysyms of one key code, as the server's keyboard map holds them.
struct KeyRow {
  xcb_keycode_t code;
  std::vector<xcb_keysym_t> syms;
};

KeyRow key_row(const XSession& session, xcb_keycode_t code) {
  auto reply = x11::wait_reply(xcb_get_keyboard_mapping_reply, session.connection(),
                               xcb_get_keyboard_mapping(session.connection(), code, 1));
  if (!reply) throw std::runtime_error("no keyboard map");
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
  return {code, std::vector<xcb_keysym_t>(syms, syms + reply->keysyms_per_keycode)};
}

xcb_keycode_t code_of(const XSession& session, std::uint32_t keysym) {
  auto* keysyms = xcb_key_symbols_alloc(session.connection());
  x11::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(keysyms, keysym));
  xcb_key_symbols_free(keysyms);
  if (!codes) throw std::runtime_error("no key code for the keysym");
  return codes.get()[0];
}

// A layout switch, as xmodmap makes it: one map change per key code, so the
// service sees each in turn.
void remap(const XSession& session, const std::vector<KeyRow>& rows) {
  for (const auto& row : rows)
    xcb_change_keyboard_mapping(session.connection(), 1, row.code, static_cast<std::uint8_t>(row.syms.size()),
                                row.syms.data());
  x11::wait_reply(xcb_get_input_focus_reply, session.connection(), xcb_get_input_focus(session.connection()));
}

TEST(XcbHotkeyService, EveryCombinationStaysGrabbedThroughKeyboardMapChanges) {
  XSession session;
  session.export_environment();
  auto service = XcbHotkeyService::start();
  ASSERT_TRUE(service) << service.error();
  const Combination alt_shift_c{{Modifier::Alt, Modifier::Shift}, *Key::from_name("C")};
  for (const auto& combination : {kAltShift1, kAltShift2, alt_shift_c})
    ASSERT_TRUE((*service)->register_hotkey(combination)) << combination.text();

  const KeyRow one = key_row(session, code_of(session, kAltShift1.key.keysym()));
  const KeyRow two = key_row(session, code_of(session, kAltShift2.key.keysym()));
  KeyRow gone = one;
  std::fill(gone.syms.begin(), gone.syms.end(), XCB_NO_SYMBOL);
  gone.syms[0] = 0xffd1;  // F20, which no hotkey uses

  struct Step {
    const char* name;
    std::vector<KeyRow> rows;
    std::vector<Combination> pressable;  // the combinations a key produces afterwards
  };
  const Step steps[] = {
      {"swap 1 and 2", {{one.code, two.syms}, {two.code, one.syms}}, {kAltShift1, kAltShift2}},
      {"undo the swap", {one, two}, {kAltShift1, kAltShift2}},
      {"set the same map again", {one, two}, {kAltShift1, kAltShift2}},
      {"map 1 away", {gone}, {kAltShift2}},
      {"map 1 back", {one}, {kAltShift1, kAltShift2}},
  };
  const auto alt_shift = static_cast<std::uint16_t>(XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    remap(session, step.rows);
    // C's key never moves: once its press is through, the service has taken
    // every map change made before it.
    xdotool(session, {"key", "alt+shift+c"});
    ASSERT_TRUE(saw_press_and_release(**service, alt_shift_c.id()));
    for (const auto& combination : step.pressable) {
      const std::string keys = "alt+shift+" + std::string(combination.key.name());
      xdotool(session, {"key", keys});
      EXPECT_TRUE(saw_press_and_release(**service, combination.id())) << keys;
      EXPECT_TRUE(held_by_the_service(session, combination.key.keysym(), alt_shift)) << keys;
    }
  }
}

TEST(XcbHotkeyService, UnregisterLetsGoOfEveryVariant) {
  XSession session;
  session.export_environment();
  auto service = XcbHotkeyService::start();
  ASSERT_TRUE(service) << service.error();
  ASSERT_TRUE((*service)->register_hotkey(kAltShift1));
  ASSERT_TRUE((*service)->unregister_hotkey(kAltShift1));
  auto again = (*service)->unregister_hotkey(kAltShift1);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Alt+Shift+1 is not registered");
  EXPECT_FALSE(grab_elsewhere(session, kAltShift1.key.keysym(),
                              XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK));
}

TEST(XcbHotkeyService, ABrokenConnectionEndsTheServiceWithoutAHang) {
  XSession session;
  session.export_environment();
  auto service = XcbHotkeyService::start();
  ASSERT_TRUE(service) << service.error();
  ASSERT_TRUE((*service)->register_hotkey(kAltShift1));
  const int fd = (*service)->wait_fd();
  ASSERT_GE(fd, 0);

  session.kill_server();
  const int fds[] = {fd};
  auto woke = runtime::wait_readable(fds, testing::scaled(10s));  // the sleeper is told, not left asleep
  ASSERT_TRUE(woke);
  EXPECT_TRUE((*woke)[0]);
  EXPECT_TRUE(wait_until([&] {
    auto event = (*service)->try_next_event();
    return !event && event.error() == runtime::TryRecvError::Closed;
  }));
  // Nothing is left to wake for: a sleeper waits on its other descriptors only.
  EXPECT_LT((*service)->wait_fd(), 0);
  auto late = (*service)->register_hotkey(kAltShift2);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the hotkey service has stopped");
  EXPECT_FALSE((*service)->unregister_hotkey(kAltShift1));
}

}  // namespace
}  // namespace tarvox::hotkeys
