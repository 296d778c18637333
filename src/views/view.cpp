// view.cpp: the top of the widget tree: the bar (the settings panel joins
// it below while the panel is open).
#include "views/app.hpp"
#include "views/components/tab_button.hpp"

namespace tarvox {

void view(const TarvoxTabs& state, ui::Dispatch<Message>& dispatch) {
  tab_bar(state, dispatch);  // leaves the cursor right below the bar
}

}  // namespace tarvox
