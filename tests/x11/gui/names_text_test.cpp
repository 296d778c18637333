// Names in other scripts as the real program draws them: the tooltip of a
// tab shows the glyphs of its character's name, so two names of different
// Cyrillic or CJK characters look different, and neither looks like the
// stand-in ImGui draws for a character it has no glyph of.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/image.hpp"
#include "platform/ui/system_fonts.hpp"
#include "support/files.hpp"
#include "support/running_app.hpp"

namespace tarvox::testing {
namespace {

using namespace std::chrono_literals;

// The glyph pixels inside the tooltip box, row by row; empty while no
// tooltip shows. The box is the widest stretch of its ground (60,60,60)
// and all the ground joined to it, so a pixel of that colour in a class
// picture does not count.
std::string tooltip_text(const XSession& session, const Geometry& bar) {
  const auto path = session.dir() / "screen.png";
  if (!session.screenshot(path)) return {};
  const std::string bytes = read_file(path);
  auto image = ui::decode_rgba(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!image) return {};
  const int w = static_cast<int>(bar.width), h = static_cast<int>(bar.height);
  const auto ground = [&](int x, int y) {
    const std::size_t i = ((static_cast<std::size_t>(bar.y + y)) * image->width + bar.x + x) * 4;
    return image->pixels[i] == 60 && image->pixels[i + 1] == 60 && image->pixels[i + 2] == 60;
  };
  int seed_x = -1, seed_y = -1, widest = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0, run = 0; x < w; ++x) {
      run = ground(x, y) ? run + 1 : 0;
      if (run > widest) widest = run, seed_x = x, seed_y = y;
    }
  if (widest < 10) return {};
  std::vector<char> in_box(static_cast<std::size_t>(w * h), 0);
  std::vector<std::pair<int, int>> todo = {{seed_x, seed_y}};
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= w || y >= h || in_box[y * w + x] || !ground(x, y)) continue;
    in_box[y * w + x] = 1;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  std::string mask;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) mask += in_box[y * w + x] ? '.' : '#';
    mask += '\n';
  }
  return mask;
}

// What ImGui draws for a character it has no glyph of: U+FFFD once a
// text has brought it into the font, else "?".
constexpr auto kStandIn = "\uFFFD\uFFFD\uFFFD";
constexpr auto kQuestions = "???";

class NamesInTooltips : public ::testing::Test {
 protected:
  // Starts a game client per name and one per stand-in, then the program,
  // and reads the stand-ins' tooltips. The tabs follow the clients'
  // process ids.
  void start(std::vector<std::string> names) {
    names.insert(names.end(), {kStandIn, kQuestions});
    for (const auto& name : names)
      clients_.push_back(session_.start_client(TT_GAME_CLIENT, {"--title", "Tarvox - " + name + " (Aurora)"}));
    std::vector<std::size_t> index(names.size());
    for (std::size_t i = 0; i < index.size(); ++i) index[i] = i;
    std::ranges::sort(index, {}, [&](std::size_t i) { return clients_[i].pid(); });
    for (std::size_t i : index) order_.push_back(names[i]);
    app_.emplace(session_);
    ASSERT_TRUE(app_->up()) << app_->out();
    ASSERT_TRUE(app_->shows_tabs(names.size())) << app_->out();
    bar_ = *app_->geometry();
    for (const char* stand_in : {kStandIn, kQuestions}) {
      stand_ins_.push_back(hover(stand_in));
      ASSERT_FALSE(stand_ins_.back().empty()) << "no tooltip for " << stand_in;
    }
  }

  // The tooltip of `name`'s tab, which must show and must not look like a
  // row of stand-ins.
  std::string own_glyphs(const std::string& name) {
    const std::string drawn = hover(name);
    EXPECT_FALSE(drawn.empty()) << "no tooltip for " << name;
    for (const auto& stand_in : stand_ins_) EXPECT_NE(drawn, stand_in) << name << " drawn as stand-ins:\n" << drawn;
    return drawn;
  }

 private:
  // The pointer comes onto the tab in steps, as a hand brings it, and the
  // tooltip is read once it shows the same thing twice running.
  std::string hover(const std::string& name) {
    const auto at = std::ranges::find(order_, name) - order_.begin();
    const int x = bar_.x + static_cast<int>(kTabWidth * static_cast<std::uint32_t>(at) + kTabWidth / 2);
    const int y = bar_.y + 17;
    for (int step = 3; step >= 0; --step)
      if (!app_->xdotool({"mousemove", "--sync", std::to_string(x + 40 * step), std::to_string(y + 60 * step)}))
        return {};
    std::string last, now;
    wait_until(
        [&] {
          last = std::exchange(now, tooltip_text(session_, bar_));
          return !now.empty() && now == last;
        },
        10s);
    app_->xdotool({"mousemove", "--sync", std::to_string(bar_.x + 400), std::to_string(bar_.y + 400)});
    return now;
  }

  XSession session_;
  std::vector<FakeClient> clients_;
  std::vector<std::string> order_;
  std::optional<RunningApp> app_;
  Geometry bar_{};
  std::vector<std::string> stand_ins_;
};

TEST_F(NamesInTooltips, CyrillicNamesAreDrawnWithTheirOwnGlyphs) {
  ASSERT_NO_FATAL_FAILURE(start({"Жук", "Щит"}));
  EXPECT_NE(own_glyphs("Жук"), own_glyphs("Щит"));
}

TEST_F(NamesInTooltips, CjkNamesAreDrawnWithAnInstalledFontsGlyphs) {
  const char32_t cjk[] = {U'李', U'小', U'龍'};
  if (!std::ranges::all_of(ui::find_fonts(cjk), [](const auto& face) { return face.has_value(); }))
    GTEST_SKIP() << "no installed font draws CJK (CI installs fonts-wqy-microhei)";
  ASSERT_NO_FATAL_FAILURE(start({"李小龍", "龍小李"}));
  EXPECT_NE(own_glyphs("李小龍"), own_glyphs("龍小李"));
}

}  // namespace
}  // namespace tarvox::testing
