#include "app/activation.h"

namespace quarn {

void toggle_main_window(Window& window)
{
    if (window.is_visible()) {
        window.hide();
        return;
    }
    if (!window.show())
        return;
    window.focus();
}

}
