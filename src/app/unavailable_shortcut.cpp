#include "app/unavailable_shortcut.h"

namespace quarn {

UnavailableShortcutNotice unavailable_shortcut_notice(
    std::string_view product_name, std::string_view shortcut, TrayIcon tray)
{
    std::string const product(product_name);
    std::string const keys(shortcut);
    std::string const what = " desktop gives programs no global shortcut, so " + keys
        + " does not show or hide the window"
        + (tray == TrayIcon::Shown ? "; the tray icon's Show and Hide do." : ".");
    return {
        product + ": this" + what,
        DesktopNotification {
            .app_name = product,
            .icon = "dialog-information",
            .summary = keys + " does not work on this desktop",
            .body = "This" + what,
        },
    };
}

}
