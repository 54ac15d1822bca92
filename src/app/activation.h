#pragma once

#include "app/platform.h"

#include <string>

namespace quarn {

// What the activation shortcut does: hides the main window when it is visible
// (minimized counts as visible), otherwise shows it and gives it the focus, with the
// desktop's activation token where the key came with one (a Wayland compositor lets
// a window come to the front only with one).
void toggle_main_window(Window&, std::string const& activation_token = {});

}
