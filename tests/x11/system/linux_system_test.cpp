// LinuxSystem against Xvfb + openbox with fake game clients: what it lists,
// how it names windows, and activating one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "models/config.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/reply.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"
#include "support/x_session.hpp"
#include "system/linux.hpp"

namespace tarvox {
namespace {

using testing::FakeClient;
using testing::wait_until;
using testing::XSession;

std::uint32_t pid_of(const FakeClient& c) { return static_cast<std::uint32_t>(c.pid()); }

std::vector<std::uint32_t> ids(const std::vector<TabInstance>& tabs) {
  std::vector<std::uint32_t> out;
  for (const auto& t : tabs) out.push_back(t.id);
  return out;
}

const TabInstance* find(const std::vector<TabInstance>& tabs, std::uint32_t id) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const TabInstance& t) { return t.id == id; });
  return it == tabs.end() ? nullptr : &*it;
}

// Sees what is sent to the root window as a window manager's client does:
// the activation requests, in the order the server took them.
class RootWatcher {
 public:
  explicit RootWatcher(const XSession& session)
      : conn_(std::move(*x11::Connection::connect(session.display().c_str()))),
        active_atom_(session.atom("_NET_ACTIVE_WINDOW")) {
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_.get(), conn_.root(), XCB_CW_EVENT_MASK, &mask);
    sync();
  }
  // The windows named by the _NET_ACTIVE_WINDOW requests that reached the
  // server, up to and with the first naming `last` (waited for, bounded).
  // The server keeps one client's requests in order, but not one client's
  // against another's, so a round trip of ours proves nothing about theirs.
  std::vector<xcb_window_t> activation_requests_through(xcb_window_t last) {
    wait_until([&] {
      sync();
      while (x11::Reply<xcb_generic_event_t> event{xcb_poll_for_event(conn_.get())}) {
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) continue;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        if (message->type == active_atom_) requests_.push_back(message->window);
      }
      return std::ranges::find(requests_, last) != requests_.end();
    });
    return std::exchange(requests_, {});
  }

 private:
  // A round trip: every event sent before it is queued when it returns.
  void sync() { x11::wait_reply(xcb_get_input_focus_reply, conn_.get(), xcb_get_input_focus(conn_.get())); }

  x11::Connection conn_;
  xcb_atom_t active_atom_;
  std::vector<xcb_window_t> requests_;
};

class LinuxSystemX11Test : public ::testing::Test {
 protected:
  void SetUp() override { session_.export_environment(); }

  XSession session_;
  LinuxSystem system_;
};

TEST_F(LinuxSystemX11Test, ListsGameWindowsWithTitlesNamesActiveFlagAndTabOrder) {
  FakeClient alice = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Alice (Server)"});
  FakeClient bob = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Bob (Server)"});
  FakeClient plain = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Tarvox - Plain (Server)"});
  FakeClient carol = session_.start_client(TT_GAME_CLIENT, {"--title", "Carol - Tarvox 3.0 - Release"});
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == carol.window(); }));

  logging::LogCapture logs;
  set_config(Config{});
  auto tabs = system_.find_tab_instances();

  std::vector<std::uint32_t> by_id = {pid_of(alice), pid_of(bob), pid_of(carol)};
  std::sort(by_id.begin(), by_id.end());
  EXPECT_EQ(ids(tabs), by_id) << "no configured order: by process id";

  const struct {
    const FakeClient& client;
    const char* title;
    std::optional<std::string> name;
    bool active;
  } expected[] = {
      {alice, "Tarvox - Alice (Server)", "Alice", false},
      {bob, "Tarvox - Bob (Server)", "Bob", false},
      {carol, "Carol - Tarvox 3.0 - Release", "Carol", true},
  };
  for (const auto& e : expected) {
    const TabInstance* t = find(tabs, pid_of(e.client));
    ASSERT_NE(t, nullptr) << e.title;
    EXPECT_EQ(t->title, e.title);
    EXPECT_EQ(t->char_name, e.name);
    EXPECT_EQ(t->active, e.active) << e.title;
  }

  auto skipped = logs.find(fmt::format("Skipping window pid={} exec={}", pid_of(plain), TT_PLAIN_CLIENT));
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].level, logging::Level::Debug);
  EXPECT_EQ(skipped[0].target, "tarvox_tabs::system::linux");

  Config ordered;
  ordered.tabs_order = {"Carol", "Alice"};
  set_config(ordered);
  tabs = system_.find_tab_instances();
  EXPECT_EQ(ids(tabs), (std::vector<std::uint32_t>{pid_of(carol), pid_of(alice), pid_of(bob)}));
}

TEST_F(LinuxSystemX11Test, NamesWithoutUsableTitleFallBackAndWindowsWithoutPidAreSkipped) {
  // The legacy WM_NAME is not a title source.
  FakeClient unnamed = session_.start_client(TT_GAME_CLIENT, {"--no-name", "--wm-name", "Tarvox - Legacy (S)"});
  FakeClient invalid = session_.start_client(TT_GAME_CLIENT, {"--invalid-utf8"});
  FakeClient empty = session_.start_client(TT_GAME_CLIENT, {"--title", ""});
  FakeClient as_string =
      session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Ana (S)", "--name-type", "STRING"});
  FakeClient no_pid = session_.start_client(TT_GAME_CLIENT, {"--no-pid", "--title", "Tarvox - Nopid (S)"});
  FakeClient zero_pid = session_.start_client(TT_GAME_CLIENT, {"--pid", "0", "--title", "Tarvox - Zero (S)"});

  auto tabs = system_.find_tab_instances();
  EXPECT_EQ(tabs.size(), 4u);
  for (const FakeClient* c : {&unnamed, &invalid, &empty}) {
    const TabInstance* t = find(tabs, pid_of(*c));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->title, fmt::format("Tarvox (pid {})", c->pid()));
    EXPECT_EQ(t->char_name, std::nullopt);
  }
  const TabInstance* ana = find(tabs, pid_of(as_string));
  ASSERT_NE(ana, nullptr) << "a name of any type is read";
  EXPECT_EQ(ana->title, "Tarvox - Ana (S)");
  EXPECT_EQ(find(tabs, pid_of(no_pid)), nullptr);
  EXPECT_EQ(find(tabs, 0), nullptr);
}

TEST_F(LinuxSystemX11Test, HugeAndHostileTitlesAreListedAsTheyAre) {
  FakeClient big = session_.start_client(TT_GAME_CLIENT, {"--long-title", "65536"});
  const std::string hostile = "Tarvox - \"Eve\"\\ \n\t\x1b[31m\xe2\x80\xae\xf0\x9f\x98\x80 %s%n {} (S)";
  FakeClient eve = session_.start_client(TT_GAME_CLIENT, {"--title", hostile});

  auto tabs = system_.find_tab_instances();
  ASSERT_EQ(tabs.size(), 2u);
  const TabInstance* b = find(tabs, pid_of(big));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->title.size(), 65536u);
  EXPECT_EQ(b->title, session_.window_name(big.window()));
  const TabInstance* e = find(tabs, pid_of(eve));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->title, hostile);
  EXPECT_EQ(e->char_name, "\"Eve\"\\ \n\t\x1b[31m\xe2\x80\xae\xf0\x9f\x98\x80 %s%n {}");
}

TEST_F(LinuxSystemX11Test, TwoWindowsOfOneProcessGiveTwoEntriesBothActive) {
  FakeClient twin = session_.start_client(TT_GAME_CLIENT, {"--windows", "2", "--title", "Tarvox - Twin (S)"});
  // Both windows are managed, and one of them active, a moment apart.
  std::vector<TabInstance> tabs;
  ASSERT_TRUE(wait_until([&] {
    auto active = session_.active_window();
    if (!active || session_.window_pid(*active) != pid_of(twin)) return false;
    tabs = system_.find_tab_instances();
    // Focus can pass through "none" while the window manager settles.
    return tabs.size() == 2u && tabs[0].active && tabs[1].active;
  }));
  for (const auto& t : tabs) {
    EXPECT_EQ(t.id, pid_of(twin));
    EXPECT_TRUE(t.active);
  }
}

TEST_F(LinuxSystemX11Test, ShowWindowActivatesTheProcessWindow) {
  FakeClient first = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - One (S)"});
  FakeClient second = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Two (S)"});
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == second.window(); }));

  system_.show_window(pid_of(first));
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == first.window(); }));
  auto tabs = system_.find_tab_instances();
  ASSERT_NE(find(tabs, pid_of(first)), nullptr);
  EXPECT_TRUE(find(tabs, pid_of(first))->active);
  EXPECT_FALSE(find(tabs, pid_of(second))->active);

  logging::LogCapture logs;
  system_.show_window(999'999'999);
  auto warned = logs.find("show_window: no window found for pid=999999999");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, logging::Level::Warn);
  EXPECT_EQ(session_.active_window(), first.window());
}

std::size_t open_sockets() {
  std::size_t n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec).string().starts_with("socket:")) ++n;
  }
  return n;
}

// Listings and activations keep one connection each across calls: a switch
// must not pay for connecting. Every activation still takes effect, also the
// last one before the instance goes.
TEST_F(LinuxSystemX11Test, CallsReuseOneConnectionEachAndEveryActivationLands) {
  FakeClient first = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - One (K)"});
  FakeClient second = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Two (K)"});
  const std::size_t before = open_sockets();
  {
    LinuxSystem system;
    ASSERT_EQ(system.find_tab_instances().size(), 2u);
    system.show_window(pid_of(first));
    ASSERT_TRUE(wait_until([&] { return session_.active_window() == first.window(); }));
    const std::size_t kept = open_sockets();
    EXPECT_EQ(kept, before + 2);
    for (int i = 0; i < 6; ++i) {
      const FakeClient& target = i % 2 == 0 ? second : first;
      system.show_window(pid_of(target));
      ASSERT_TRUE(wait_until([&] { return session_.active_window() == target.window(); })) << "switch " << i;
      EXPECT_EQ(system.find_tab_instances().size(), 2u);
    }
    EXPECT_EQ(open_sockets(), kept);
    // A copy shares the connections.
    LinuxSystem copy = system;
    copy.show_window(pid_of(second));
    EXPECT_EQ(open_sockets(), kept);
  }
  // The request sent just before the instance went was read by the server.
  EXPECT_TRUE(wait_until([&] { return session_.active_window() == second.window(); }));
  EXPECT_EQ(open_sockets(), before);
}

// Each call asks about the windows of the last one before it knows the new
// list: whatever opened, closed or changed since, the answer is the desktop
// as it is now.
TEST_F(LinuxSystemX11Test, CallsAfterTheDesktopChangedAnswerForTheDesktopAsItIsNow) {
  FakeClient gone = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Gone (C)"});
  FakeClient kept = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Kept (C)"});
  FakeClient plain = session_.start_client(TT_PLAIN_CLIENT, {"--title", "Tarvox - Plain (C)"});
  set_config(Config{});
  ASSERT_EQ(system_.find_tab_instances().size(), 2u);
  system_.show_window(pid_of(gone));
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == gone.window(); }));

  ASSERT_TRUE(gone.quit());
  ASSERT_TRUE(kept.set_title("Tarvox - Renamed (C)"));
  FakeClient twin = session_.start_client(TT_GAME_CLIENT, {"--windows", "2", "--title", "Tarvox - Twin (C)"});
  // Until openbox has focused the twin's second window too, the active
  // window can still pass through none on its way there.
  ASSERT_TRUE(wait_until([&] {
    auto active = session_.active_window();
    return active && *active != twin.window() && session_.window_pid(*active) == pid_of(twin);
  }));
  ASSERT_TRUE(wait_until([&] { return session_.window_name(kept.window()) == "Tarvox - Renamed (C)"; }));

  auto tabs = system_.find_tab_instances();
  std::vector<std::uint32_t> expected = {pid_of(kept), pid_of(twin), pid_of(twin)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids(tabs), expected);
  ASSERT_NE(find(tabs, pid_of(kept)), nullptr);
  EXPECT_EQ(find(tabs, pid_of(kept))->title, "Tarvox - Renamed (C)");
  EXPECT_FALSE(find(tabs, pid_of(kept))->active);
  for (const auto& t : tabs) {
    if (t.id == pid_of(twin)) {
      EXPECT_TRUE(t.active);
    }
  }

  // The activation side has not seen the twin yet, nor lost the closed window.
  system_.show_window(pid_of(kept));
  EXPECT_TRUE(wait_until([&] { return session_.active_window() == kept.window(); }));
  logging::LogCapture logs;
  system_.show_window(pid_of(gone));
  EXPECT_EQ(logs.find("show_window: no window found for pid=" + std::to_string(pid_of(gone))).size(), 1u);
  EXPECT_EQ(session_.active_window(), kept.window());
}

// Each call decides on the client list it reads, whatever the last one saw,
// and sends one request at most: here the process has since gained a window
// that now lies lower in the stacking, so that one alone is asked, as always
// the bottom-most window of the process.
TEST_F(LinuxSystemX11Test, TheBottomMostWindowOfTheProcessWinsOverTheOneSeenLastTime) {
  FakeClient first = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - First (G)"});
  FakeClient other = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Other (G)"});
  const std::uint32_t pid = pid_of(first);
  system_.show_window(pid);
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == first.window(); }));

  // A second window naming the same process opens on top; another instance
  // then raises the first window above it.
  FakeClient second =
      session_.start_client(TT_GAME_CLIENT, {"--pid", std::to_string(pid), "--title", "Tarvox - Second (G)"});
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == second.window(); }));
  LinuxSystem().show_window(pid);
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == first.window(); }));
  const auto stacking = session_.client_list_stacking();
  ASSERT_LT(std::find(stacking.begin(), stacking.end(), second.window()),
            std::find(stacking.begin(), stacking.end(), first.window()));

  RootWatcher watcher(session_);
  system_.show_window(pid);
  EXPECT_EQ(watcher.activation_requests_through(second.window()), std::vector<xcb_window_t>{second.window()});
  EXPECT_TRUE(wait_until([&] { return session_.active_window() == second.window(); }));
}

// The process still runs, but its only window has been withdrawn since the
// last call saw it: nothing is asked of the window manager.
TEST_F(LinuxSystemX11Test, AProcessWhoseWindowWasWithdrawnGetsNoRequestAndAWarning) {
  FakeClient game = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Gone (W)"});
  FakeClient other = session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Other (W)"});
  const std::uint32_t pid = pid_of(game);
  system_.show_window(pid);
  ASSERT_TRUE(wait_until([&] { return session_.active_window() == game.window(); }));

  xcb_unmap_window(session_.connection(), game.window());
  xcb_flush(session_.connection());
  ASSERT_TRUE(wait_until([&] { return !session_.find_window_by_pid(pid).has_value(); }));
  ASSERT_TRUE(game.process().running());

  RootWatcher watcher(session_);
  logging::LogCapture logs;
  system_.show_window(pid);
  // A request for the other window comes after anything the first call sent.
  system_.show_window(pid_of(other));
  EXPECT_EQ(watcher.activation_requests_through(other.window()), std::vector<xcb_window_t>{other.window()});
  auto warned = logs.find("show_window: no window found for pid=" + std::to_string(pid));
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, logging::Level::Warn);
}

TEST(LinuxSystemX11NoWmTest, WithoutAWindowManagerNothingIsListedAndNothingWarns) {
  XSession session(XSession::Options{.window_manager = false});
  session.export_environment();
  FakeClient client = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Alone (S)"});
  logging::LogCapture logs;
  EXPECT_TRUE(LinuxSystem().find_tab_instances().empty());
  for (const auto& e : logs.events()) EXPECT_LT(e.level, logging::Level::Warn) << e.message;
}

}  // namespace
}  // namespace tarvox
