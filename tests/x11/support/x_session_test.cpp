// The X session fixture itself: what other end-to-end tests build on.
#include "support/x_session.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/wait.hpp"

namespace tarvox::testing {
namespace {

bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(XSessionTest, RunsAFakeClientAndStopsWhatItStarted) {
  pid_t client_pid = 0;
  std::filesystem::path dir;
  std::string display;
  {
    XSession session;
    display = session.display();
    dir = session.dir();
    ASSERT_TRUE(session.env().at("DISPLAY") == display);

    FakeClient client = session.start_client(TT_GAME_CLIENT, {"--title", "Hello", "--size", "300x200"});
    client_pid = client.pid();
    auto window = session.find_window_by_pid(static_cast<std::uint32_t>(client.pid()));
    ASSERT_EQ(window, client.window());
    EXPECT_EQ(session.window_pid(client.window()), static_cast<std::uint32_t>(client.pid()));
    EXPECT_EQ(session.window_name(client.window()), "Hello");
    // openbox focuses a new window.
    EXPECT_TRUE(wait_until([&] { return session.active_window() == client.window(); }));

    auto geometry = session.window_geometry(client.window());
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 300u);
    EXPECT_EQ(geometry->height, 200u);

    ASSERT_TRUE(client.set_title("Changed"));
    EXPECT_EQ(session.window_name(client.window()), "Changed");

    const auto png = session.dir() / "shot.png";
    ASSERT_TRUE(session.screenshot(png));
    EXPECT_GT(std::filesystem::file_size(png), 0u);

    ASSERT_TRUE(client.quit());
    EXPECT_TRUE(wait_until([&] { return !session.find_window_by_pid(static_cast<std::uint32_t>(client_pid)); }));
  }
  EXPECT_FALSE(alive(client_pid));
  EXPECT_FALSE(std::filesystem::exists(dir));
  // Xvfb removed its lock file: it has ended.
  EXPECT_FALSE(std::filesystem::exists("/tmp/.X" + display.substr(1) + "-lock"));
}

TEST(XSessionTest, ParallelSessionsGetDistinctDisplays) {
  XSession a;
  XSession b;
  EXPECT_NE(a.display(), b.display());
}

// Sessions one after another in one process: the second must not inherit a
// TMPDIR (or DISPLAY) that points into the first one's removed folder.
TEST(XSessionTest, AnExportedEnvironmentIsPutBackWhenTheSessionEnds) {
  const char* tmp_before = std::getenv("TMPDIR");
  const std::optional<std::string> before = tmp_before ? std::optional<std::string>(tmp_before) : std::nullopt;
  const char* display_before = std::getenv("DISPLAY");
  const std::optional<std::string> display = display_before ? std::optional<std::string>(display_before) : std::nullopt;
  for (int round = 0; round < 2; ++round) {
    XSession session(XSession::Options{.window_manager = false});
    session.export_environment();
    ASSERT_STREQ(std::getenv("TMPDIR"), session.tmp_dir().c_str());
    // What the code under test does with TMPDIR: make a file there.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::temp_directory_path())) << "round " << round;
  }
  const char* tmp_after = std::getenv("TMPDIR");
  EXPECT_EQ(tmp_after ? std::optional<std::string>(tmp_after) : std::nullopt, before);
  const char* display_after = std::getenv("DISPLAY");
  EXPECT_EQ(display_after ? std::optional<std::string>(display_after) : std::nullopt, display);
}

}  // namespace
}  // namespace tarvox::testing
