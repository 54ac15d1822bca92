/*
 * Hides a visible main window; otherwise shows it and, only when showing succeeds, focuses it,
 * using the activation token when one came.
 */
#include "app/activation.h"

namespace quarn {

void toggle_main_window(Window& window, std::string const& activation_token)
{
    if (window.is_visible()) {
        window.hide();
        return;
    }
    if (!window.show())
        return;
    if (activation_token.empty())
        window.focus();
    else
        window.focus_with_token(activation_token);
}

}
