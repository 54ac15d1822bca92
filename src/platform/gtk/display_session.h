#pragma once

#include "app/session_abilities.h"

#include <gdk/gdk.h>

namespace quarn::shell {

// What the session of this display lets the program do: all of it on X11; on a
// Wayland compositor no global shortcut, no way back from minimized, and no place
// of its own for a window.
SessionAbilities display_session_abilities(GdkDisplay*);

}
