// Hostile window titles (not UTF-8, 64 KiB, quotes, line feeds, control
// characters, right-to-left marks, emoji) in the tooltips, the colour rows of
// the settings panel and the logs: nothing crashes, every log line stays one
// line, and every JSON line parses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <span>
#include <sstream>
#include <string>

#include "platform/ui/image.hpp"
#include "support/files.hpp"
#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// Titles that each name a character, so each also gets a colour row.
const std::vector<std::string>& named_titles() {
  static const std::vector<std::string> titles = {
      "Tarvox - Q\"uo'te\\\" {} %s (Server)",
      "Tarvox - Line\nFeed\r\nEnd (Server)",
      "Tarvox - Ctrl\x01\x07\x1b[31mRed\x1b]0;owned\x07\x7f (Server)",
      "Tarvox - \u202eLTR\u200f\u2066Mix\u2069 (Server)",
      "Tarvox - Emoji \U0001F3AE\U0001F409\u200d\U0001F525 (Server)",
      "Tarvox - " + std::string(64 * 1024, 'W') + " (Server)",
  };
  return titles;
}

bool has_tooltip(const XSession& session, const Geometry& bar) {
  const auto path = session.dir() / "screen.png";
  if (!session.screenshot(path)) return false;
  const std::string bytes = read_file(path);
  auto image = ui::decode_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!image) return false;
  // The tooltip's ground, somewhere inside the bar's window.
  for (std::uint32_t y = 0; y < bar.height; ++y)
    for (std::uint32_t x = 0; x < bar.width; ++x) {
      const std::size_t i = ((static_cast<std::size_t>(bar.y) + y) * image->width + bar.x + x) * 4;
      if (image->pixels[i] == 60 && image->pixels[i + 1] == 60 && image->pixels[i + 2] == 60) return true;
    }
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last `bytes` of a program's output: what it did last is what a failed
// wait needs to show.
std::string tail_of(const std::string& text, std::size_t bytes) {
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

class HostileTitles : public ::testing::TestWithParam<bool> {};

TEST_P(HostileTitles, ReachTooltipsColourRowsAndLogsWithoutBreakingAnything) {
  const bool json = GetParam();
  XSession session;
  std::vector<FakeClient> clients;
  for (const auto& title : named_titles()) clients.push_back(session.start_client(TT_GAME_CLIENT, {"--title", title}));
  clients.push_back(session.start_client(TT_GAME_CLIENT, {"--invalid-utf8"}));
  const std::size_t tabs = clients.size();

  // Debug level: the lines that print titles as they are come out too.
  std::map<std::string, std::optional<std::string>> env = {{"TARVOX_TABS_LOG", "debug"}};
  if (json) env["TARVOX_TABS_JSON"] = "1";
  RunningApp app(session, env);
  ASSERT_TRUE(app.up()) << app.out();
  ASSERT_TRUE(app.shows_tabs(tabs)) << app.out();
  const Geometry bar = *app.geometry();

  // A tooltip for every tab, each drawn in the real window.
  for (std::size_t i = 0; i < tabs; ++i) {
    const int x = bar.x + static_cast<int>(kTabWidth * i + kTabWidth / 2);
    ASSERT_TRUE(app.xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(bar.y + 17)}));
    EXPECT_TRUE(wait_until([&] { return has_tooltip(session, bar); }, 10s)) << "tab " << i;
  }
  ASSERT_TRUE(app.xdotool({"mousemove", "--sync", std::to_string(bar.x + 600), std::to_string(bar.y + 600)}));

  // The settings panel: one colour row per named tab makes the window taller.
  ASSERT_TRUE(app.click_tab(tabs));  // the gear sits right after the tabs
  const std::uint32_t panel_height = std::max(26u * 6 + 310, 420u) + kBarHeight;
  EXPECT_TRUE(wait_until([&] {
    auto g = app.geometry();
    return g && g->height == panel_height;
  })) << app.geometry()->height;
  ASSERT_TRUE(app.process().running());

  // A normal end writes out the log.
  app.process().signal(SIGTERM);
  EXPECT_EQ(app.process().wait(10s), 0) << app.out();

  const auto file = log_file(session);
  ASSERT_FALSE(file.empty());
  const auto lines = lines_of(read_file(file));
  ASSERT_GT(lines.size(), 20u);
  static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z )");
  std::size_t with_title = 0;
  for (const auto& line : lines) {
    if (json) {
      nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(parsed.is_discarded()) << line.substr(0, 300);
      ASSERT_TRUE(parsed.is_object()) << line.substr(0, 300);
    } else {
      ASSERT_TRUE(std::regex_search(line, stamp)) << line.substr(0, 300);
    }
    // No raw control character survives into a line.
    for (unsigned char c : line) ASSERT_FALSE(c < 0x20 || c == 0x7f) << line.substr(0, 300);
    if (line.find("Ctrl") != std::string::npos) ++with_title;
  }
  EXPECT_GT(with_title, 0u) << "the titles never reached the log";
  // The console says the same things, one line each.
  for (const auto& line : lines_of(app.out())) ASSERT_TRUE(std::regex_search(line, stamp)) << line.substr(0, 300);
}

std::uintmax_t size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// One window whose 4 MB title changes every poll: each change is logged with
// the title cut, so the log grows by kilobytes, not megabytes; and once the
// window has closed the program's memory is back near where it started.
TEST(HugeTitles, KeepTheLogSmallAndTheirMemoryGoesBackOnceTheWindowCloses) {
  constexpr int kChanges = 6;
  constexpr std::size_t kTitleBytes = 4 * 1024 * 1024;
  XSession session;
  auto client = session.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - Amy (Server)"});
  RunningApp app(session);
  ASSERT_TRUE(app.up()) << app.out();
  ASSERT_TRUE(app.shows_tabs(1)) << app.out();
  // The first listing has seen the short title, and the poller knows it: a
  // short change first, so the huge ones below are changes to it, never a
  // first sight.
  ASSERT_TRUE(wait_until([&] { return count_of(app.out(), "Window event received") >= 1; }));
  ASSERT_TRUE(client.set_title("Tarvox - Ami (Server)"));
  ASSERT_TRUE(wait_until([&] { return count_of(app.out(), "TitleChanged") >= 1; }, 15s)) << app.out();
  const auto file = log_file(session);
  const auto logged = [&] { return size_of(file) + size_of(app.process().options().stdout_path); };
  const long rss_before = resident_kib(app.process().pid());
  const auto log_before = logged();
  ASSERT_GT(rss_before, 0);

  long rss_peak = rss_before;
  for (int i = 0; i < kChanges; ++i) {
    const std::string title = "Tarvox - " + std::string(kTitleBytes, static_cast<char>('a' + i)) + " (Server)";
    ASSERT_TRUE(client.set_title(title));
    // The poller reports it within a period or two.
    ASSERT_TRUE(wait_until([&] { return count_of(app.out(), "TitleChanged") >= static_cast<std::size_t>(i + 2); }, 15s))
        << "change " << i;
    rss_peak = std::max(rss_peak, resident_kib(app.process().pid()));
  }
  const auto log_growth = logged() - log_before;

  ASSERT_TRUE(client.quit());
  // The window manager lays out every huge title before it takes the closed
  // window off its list, which on a loaded machine takes seconds.
  ASSERT_TRUE(app.shows_tabs(0, 30s)) << tail_of(app.out(), 4000);
  // The poller forgets the window at its next pass, and its title goes.
  long rss_after = -1;
  const bool back = wait_until(
      [&] {
        rss_after = resident_kib(app.process().pid());
        return rss_after > 0 && rss_after <= rss_before + 8 * 1024;
      },
      16s);
  RecordProperty("rss_before_kib", static_cast<int>(rss_before));
  RecordProperty("rss_peak_kib", static_cast<int>(rss_peak));
  RecordProperty("rss_after_kib", static_cast<int>(rss_after));
  RecordProperty("log_growth_bytes", static_cast<int>(log_growth));
  // Each change logs a few lines on each output, every title in them cut at 1 KiB.
  EXPECT_LT(log_growth, 256u * 1024) << log_growth << " bytes logged for " << kChanges << " changes";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers hold freed memory back on purpose: no bound on it here.
  (void)back;
#else
  EXPECT_TRUE(back) << "resident " << rss_before << " KiB before, " << rss_peak << " KiB at most, " << rss_after
                    << " KiB after the window closed";
#endif
  EXPECT_TRUE(app.process().running());
}

INSTANTIATE_TEST_SUITE_P(TextAndJson, HostileTitles, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "JsonLines" : "TextLines"; });

}  // namespace
}  // namespace tarvox::testing
