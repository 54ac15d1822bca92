/*
 * A Wayland display gets `compositor_session`; any other display, or none, gets a default
 * `SessionAbilities`.
 */
#include "platform/gtk/display_session.h"

#include <gdk/gdkwayland.h>

namespace quarn::shell {

SessionAbilities display_session_abilities(GdkDisplay* display)
{
    if (display && GDK_IS_WAYLAND_DISPLAY(display))
        return compositor_session;
    return {};
}

}
