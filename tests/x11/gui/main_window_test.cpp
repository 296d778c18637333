// The GUI window as the window manager sees it: where it opens, its size,
// no frame, always above, its icon, how closing it ends the program, and a
// start without any display.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/x11/property.hpp"
#include "support/data_home.hpp"
#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

void write_config(const XSession& session, const std::string& position) {
  write_bytes(session.data_home() / "tarvox_tabs" / "config.json",
              "{\n  \"hot_keys\": [],\n  \"tabs_order\": [],\n  \"accounts\": 8,\n" + position + "\n}");
}

// Starts the program and waits until its window is listed and has been sized to the bar.
RunningApp start_app(const XSession& session, const std::string& name, std::uint32_t width = 25) {
  const auto sized = [width](RunningApp& running) {
    auto geometry = running.geometry();
    return geometry && geometry->width == width;
  };
  RunningApp app(session, {.env = {{"TARVOX_TABS_LOG", "info,tarvox_tabs::ui=debug"}}, .name = name, .up = sized});
  EXPECT_TRUE(app.up()) << app.out();
  return app;
}

std::vector<std::uint32_t> property32(const XSession& session, xcb_window_t window, std::string_view name,
                                      xcb_atom_t type) {
  x11::PropertyRequest request(session.connection(), window, session.atom(name), type);
  auto reply = request.take();
  return x11::items32(reply.get());
}

TEST(MainWindow, OpensAt100x100AsAFramelessBarAboveTheOthersWithItsIcon) {
  XSession session;
  RunningApp app = start_app(session, "app");
  ASSERT_NE(app.window(), XCB_WINDOW_NONE);

  // No game window: the bar holds the gear button alone, 24.5 x 37 logical pixels.
  EXPECT_EQ(app.geometry(), (Geometry{100, 100, 25, 37}));
  EXPECT_EQ(property32(session, app.window(), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL),
            (std::vector<std::uint32_t>{0, 0, 0, 0}));
  const auto state = property32(session, app.window(), "_NET_WM_STATE", XCB_ATOM_ATOM);
  EXPECT_NE(std::find(state.begin(), state.end(), session.atom("_NET_WM_STATE_ABOVE")), state.end());

  const auto icon = property32(session, app.window(), "_NET_WM_ICON", XCB_ATOM_CARDINAL);
  ASSERT_GE(icon.size(), 2u);
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  EXPECT_EQ(icon.size(), 2u + 32u * 32u);

  // The user cannot resize it: the size hints pin the size to the bar's.
  const auto hints = property32(session, app.window(), "WM_NORMAL_HINTS", session.atom("WM_SIZE_HINTS"));
  ASSERT_GE(hints.size(), 9u);
  constexpr std::uint32_t kMinSize = 16, kMaxSize = 32;
  EXPECT_EQ(hints[0] & (kMinSize | kMaxSize), kMinSize | kMaxSize);
  EXPECT_EQ((std::vector<std::uint32_t>{hints[5], hints[6], hints[7], hints[8]}),
            (std::vector<std::uint32_t>{25, 37, 25, 37}));

  // Software rendering: no OpenGL, EGL or Vulkan library in the process.
  const std::string maps = read_file("/proc/" + std::to_string(app.process().pid()) + "/maps");
  for (const char* library : {"libGL", "libEGL.", "libGLX", "libvulkan", "_dri.so"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  app.process().stop();
}

// The session's screen is 1280 x 800; the bar alone is 25 x 37.
TEST(MainWindow, OpensAtTheConfiguredCornerOnlyWhenBothCoordinatesAreSetAndWhollyOnTheScreen) {
  XSession session;
  struct Case {
    std::string position;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {"  \"x\": 500,\n  \"y\": 300", 500, 300},
      {"  \"x\": 500,\n  \"y\": null", 100, 100},
      {"  \"x\": 500,\n  \"y\": -20", 500, 0},       // a sliver off the top
      {"  \"x\": 5000,\n  \"y\": 3000", 1255, 763},  // where no hand reaches it
  };
  int run = 0;
  for (const auto& c : cases) {
    write_config(session, c.position);
    const auto file = session.data_home() / "tarvox_tabs" / "config.json";
    const std::string before = read_file(file);
    RunningApp app = start_app(session, "run" + std::to_string(run++));
    auto geometry = app.geometry();
    ASSERT_TRUE(geometry) << c.position;
    EXPECT_EQ(geometry->x, c.x) << c.position;
    EXPECT_EQ(geometry->y, c.y) << c.position;
    EXPECT_EQ(read_file(file), before) << "the configuration is left as it is";
    app.process().stop();
  }
}

// A panel that would run past the screen's bottom edge opens moved up so
// that "Guardar" can be reached, and the bar goes back when it closes.
TEST(MainWindow, APanelNearTheBottomOpensWhollyOnTheScreenAndTheBarGoesBackWhenItCloses) {
  XSession session;
  write_config(session, "  \"x\": 300,\n  \"y\": 700");
  RunningApp app = start_app(session, "app");
  ASSERT_EQ(app.geometry(), (Geometry{300, 700, 25, 37}));
  auto is = [&](Geometry g) { return wait_until([&] { return app.geometry() == g; }); };

  ASSERT_TRUE(app.click(300 + 25 - 12, 700 + 17));  // the gear
  EXPECT_TRUE(is(Geometry{300, 800 - 457, 270, 457})) << app.geometry()->x << "," << app.geometry()->y;
  ASSERT_TRUE(app.click(300 + 270 - 12, 800 - 457 + 17));  // the gear, now at the widened bar's end
  EXPECT_TRUE(is(Geometry{300, 700, 25, 37})) << app.geometry()->x << "," << app.geometry()->y;
  app.process().stop();
}

TEST(MainWindow, OffersTheWindowManagerOnlyMovingAndClosingAndComesBackWhenMinimised) {
  XSession session;
  RunningApp app = start_app(session, "app");
  ASSERT_NE(app.window(), XCB_WINDOW_NONE);

  // Motif hints: flags (functions, decorations), functions, decorations.
  const auto motif = property32(session, app.window(), "_MOTIF_WM_HINTS", session.atom("_MOTIF_WM_HINTS"));
  ASSERT_GE(motif.size(), 3u);
  constexpr std::uint32_t kFunctions = 1, kDecorations = 2, kMove = 4, kClose = 32;
  EXPECT_EQ(motif[0] & (kFunctions | kDecorations), kFunctions | kDecorations);
  EXPECT_EQ(motif[1], kMove | kClose);
  EXPECT_EQ(motif[2], 0u);

  // openbox minimises whatever the hints say; the bar comes back.
  auto wm_state = [&] {
    const auto state = property32(session, app.window(), "WM_STATE", session.atom("WM_STATE"));
    return state.empty() ? 0u : state[0];
  };
  constexpr std::uint32_t kNormal = 1;
  ASSERT_EQ(wm_state(), kNormal);
  ASSERT_TRUE(app.xdotool({"windowminimize", std::to_string(app.window())}));
  EXPECT_TRUE(app.logged("restoring it")) << app.out();
  EXPECT_TRUE(wait_until([&] { return wm_state() == kNormal; }, 10s)) << wm_state();
  app.process().stop();
}

// A player starts the bar mid-game: the game keeps the keyboard, when the
// bar opens and when it comes back from being minimised; a click on one of
// the panel's inputs still types into it.
TEST(MainWindow, NeverTakesTheFocusFromTheGameButAClickOnAnInputTypesIntoIt) {
  XSession session;
  FakeClient game = session.start_client(TT_GAME_CLIENT, {"--title", "Ana"});
  ASSERT_TRUE(wait_until([&] { return session.active_window() == game.window(); }));
  RunningApp app = start_app(session, "app", 60);  // one tab and the gear
  ASSERT_NE(app.window(), XCB_WINDOW_NONE);
  // Listed means managed: the window manager has given out the focus by now.
  EXPECT_EQ(session.active_window(), game.window());

  auto wm_state = [&] {
    const auto state = property32(session, app.window(), "WM_STATE", session.atom("WM_STATE"));
    return state.empty() ? 0u : state[0];
  };
  constexpr std::uint32_t kIconic = 3, kNormal = 1;
  ASSERT_TRUE(app.xdotool({"windowminimize", std::to_string(app.window())}));
  ASSERT_TRUE(app.logged("restoring it")) << app.out();
  ASSERT_TRUE(wait_until([&] { return wm_state() == kNormal; })) << wm_state();
  EXPECT_NE(wm_state(), kIconic);
  EXPECT_EQ(session.active_window(), game.window());
  const auto state = property32(session, app.window(), "_NET_WM_STATE", XCB_ATOM_ATOM);
  EXPECT_EQ(std::find(state.begin(), state.end(), session.atom("_NET_WM_STATE_DEMANDS_ATTENTION")), state.end());
  EXPECT_EQ(app.geometry(), (Geometry{100, 100, 60, 37}));

  // The gear opens the panel; its X input, 8 in from the left and 102 to
  // 122 below the bar's top, takes what is typed.
  ASSERT_TRUE(app.click(100 + 60 - 12, 100 + 17));
  ASSERT_TRUE(wait_until([&] { return app.geometry() && app.geometry()->height == 457; }));
  ASSERT_TRUE(app.click(100 + 38, 100 + 112));
  ASSERT_TRUE(app.xdotool({"type", "--delay", "50", "12"}));
  ASSERT_TRUE(app.xdotool({"key", "Return"}));
  EXPECT_TRUE(wait_until([&] {
    return read_file(session.data_home() / "tarvox_tabs" / "config.json").find("\"x\": 12,") != std::string::npos;
  })) << app.out();
  app.process().stop();
}

TEST(MainWindow, ClosingItThroughTheWindowManagerEndsTheProgramCleanly) {
  XSession session;
  RunningApp app = start_app(session, "app");
  ASSERT_NE(app.window(), XCB_WINDOW_NONE);

  // _NET_CLOSE_WINDOW: the window manager then asks the window to close.
  xcb_client_message_event_t close{};
  close.response_type = XCB_CLIENT_MESSAGE;
  close.format = 32;
  close.window = app.window();
  close.type = session.atom("_NET_CLOSE_WINDOW");
  close.data.data32[0] = XCB_CURRENT_TIME;
  close.data.data32[1] = 2;  // a pager or taskbar asks
  xcb_send_event(session.connection(), 0, session.root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&close));
  xcb_flush(session.connection());

  auto status = app.process().wait(30s);
  ASSERT_TRUE(status) << "still running after the close request";
  EXPECT_EQ(*status, 0);
  const std::string out = app.out();
  EXPECT_NE(out.find("Stopping observer bridge"), std::string::npos) << out;
  EXPECT_EQ(out.find("Failed to start UI"), std::string::npos) << out;
}

TEST(MainWindow, ADragMovesTheWindowAndTheNextClickStillReachesATab) {
  XSession session;
  FakeClient game = session.start_client(TT_GAME_CLIENT, {"--title", "Ana"});
  RunningApp app = start_app(session, "app", 60);  // one tab and the gear button: 59.5
  ASSERT_NE(app.window(), XCB_WINDOW_NONE);
  auto at = [](std::int32_t v) { return std::to_string(v); };

  // Press on the bar's strip below the tab, move, release: the window manager moves it.
  // The program is held while the button goes down and the pointer travels,
  // as under load: the move must still start from the press, not from where
  // the pointer has got to.
  ASSERT_TRUE(app.xdotool({"mousemove", "110", "136"}));
  app.process().signal(SIGSTOP);
  ASSERT_TRUE(app.xdotool({"mousedown", "1"}));
  ASSERT_TRUE(app.xdotool({"mousemove", "140", "166"}));
  app.process().signal(SIGCONT);
  // The move starts once the press has gone through the program; until then
  // the pointer just moves, so keep moving it until the window follows.
  std::int32_t px = 160;
  ASSERT_TRUE(wait_until(
      [&] {
        px = px == 160 ? 161 : 160;
        if (!app.xdotool({"mousemove", at(px), "186"})) return false;
        return wait_until(
            [&] {
              auto g = app.geometry();
              return g && g->x == 100 + (px - 110) && g->y == 150;
            },
            200ms);
      },
      15s))
      << "the window did not follow the pointer";
  ASSERT_TRUE(app.xdotool({"mouseup", "1"}));

  // The release went to the window manager; the first click afterwards must count.
  ASSERT_TRUE(app.xdotool({"mousemove", at(100 + (px - 110) + 17), at(150 + 17)}));
  ASSERT_TRUE(app.xdotool({"click", "1"}));
  const std::string expected = "Tab clicked: " + std::to_string(game.pid());
  EXPECT_TRUE(app.logged(expected)) << app.out();
  app.process().stop();
}

TEST(MainWindow, WithoutADisplayTheUiFailsToStartAndTheProgramEndsWithZero) {
  TempDataHome home;
  const auto dir = home.root();
  SpawnOptions options;
  options.argv = {TT_BINARY};
  options.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_DATA_HOME", dir.string()},
                 {"TMPDIR", dir.string()},  {"SDL_VIDEODRIVER", std::nullopt}, {"NO_COLOR", "1"}};
  options.stdout_path = dir / "out";
  options.stderr_path = dir / "err";
  auto app = Process::spawn(options);
  ASSERT_TRUE(app) << app.error();
  auto status = app->wait(30s);
  ASSERT_TRUE(status) << "still running without a display";
  EXPECT_EQ(*status, 0);
  const std::string out = app->stdout_text();
  EXPECT_NE(out.find("Failed to start UI error="), std::string::npos) << out;
  EXPECT_NE(out.find("VideoInitFailed"), std::string::npos) << out;
}

}  // namespace
}  // namespace tarvox::testing
