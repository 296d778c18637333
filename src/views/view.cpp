// view.cpp: the top of the widget tree: the bar, and the settings panel below
// it while the panel is open.
#include "views/app.hpp"
#include "views/components/tab_button.hpp"
#include "views/settings/panel.hpp"

namespace tarvox {

void view(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch) {
  tab_bar(state, dispatch);  // leaves the cursor right below the bar
  if (state.settings.open) settings_panel(state, dispatch);
}

}  // namespace tarvox
