// Bus messages and the frames they lead to: a frame that draws the bar as it
// is shown is not shown again (the second report of a switch, a title change
// the tab does not show, a list equal to the one shown); one that changes
// what the bar draws is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/shown_frame.hpp"
#include "support/config_scope.hpp"
#include "support/headless.hpp"
#include "views/app.hpp"

namespace tarvox {
namespace {

TabInstance tab(std::uint32_t id, std::optional<std::string> name, bool active, std::string title = "") {
  if (title.empty()) title = name ? "Tarvox - " + *name + " (Server)" : "Tarvox";
  return {id, std::move(title), active, std::move(name)};
}

Message bus(WindowEvent e) { return msg::BusEvent{std::move(e)}; }

TEST(UnchangedFrame, OnlyAMessageThatChangesWhatTheBarDrawsIsShown) {
  testing::ConfigScope scope;
  const std::vector<TabInstance> tabs = {tab(1, "Ana", true), tab(2, "Bo", false), tab(3, std::nullopt, false)};
  struct Case {
    const char* what;
    Message message;
    bool hover_third = false;  // the pointer over the unnamed tab, its tooltip shown
    bool shown;
  };
  const Case cases[] = {
      {"the same switch reported again", bus(events::FocusChanged{2, 1}), false, false},
      {"a title change that keeps the name", bus(events::TitleChanged{1, "", "Tarvox - Ana (Other)"}), false, false},
      {"an unnamed tab's title, no tooltip shown", bus(events::TitleChanged{3, "", "Tarvox (loading)"}), false, false},
      {"the list shown", bus(events::WindowListRefreshed{tabs}), false, false},
      {"nothing to report", msg::TaskDone{}, false, false},
      {"a switch", bus(events::FocusChanged{1, 2}), false, true},
      {"an unnamed tab's title in its tooltip", bus(events::TitleChanged{3, "", "Tarvox (loading)"}), true, true},
      {"a tab closed", bus(events::WindowClosed{2}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TarvoxTabs state;
    state.tabs = tabs;
    ui::HeadlessFrame frame;
    ui::ShownFrame shown;
    ui::Dispatch<Message> dispatch;
    const auto draw = [&] {
      frame.frame([&] { view(state, dispatch); });
      dispatch.take();
      return shown.replace(*ImGui::GetDrawData());
    };
    frame.move_mouse(c.hover_third ? ImVec2(35 * 2 + 17, 17) : ImVec2(-1, -1));
    draw();
    draw();  // fonts and hover settled
    ASSERT_FALSE(draw());
    (void)update(state, c.message);
    EXPECT_EQ(draw(), c.shown);
  }
}

}  // namespace
}  // namespace tarvox
