#pragma once

#include "app/platform.h"

namespace quarn {

// What the activation shortcut does: hides the main window when it is visible
// (minimized counts as visible), otherwise shows it and gives it the focus.
void toggle_main_window(Window&);

}
