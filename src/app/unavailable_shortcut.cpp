#include "app/unavailable_shortcut.h"

namespace quarn {

namespace {

// `why` starts with a lower-case letter, for the line after the product's name; the
// notification's body starts it in upper case.
UnavailableShortcutNotice notice(
    std::string_view product_name, std::string const& why, std::string summary, TrayIcon tray)
{
    std::string const product(product_name);
    std::string const what = why + (tray == TrayIcon::Shown ? "; the tray icon's Show and Hide do." : ".");
    std::string body = what;
    body.front() = static_cast<char>(body.front() - 'a' + 'A');
    return {
        product + ": " + what,
        DesktopNotification {
            .app_name = product,
            .icon = "dialog-information",
            .summary = std::move(summary),
            .body = std::move(body),
        },
    };
}

}

UnavailableShortcutNotice unavailable_shortcut_notice(
    std::string_view product_name, std::string_view shortcut, TrayIcon tray)
{
    std::string const keys(shortcut);
    return notice(product_name,
        "this desktop gives programs no global shortcut, so " + keys + " does not show or hide the window",
        keys + " does not work on this desktop", tray);
}

UnavailableShortcutNotice declined_shortcut_notice(
    std::string_view product_name, std::string_view shortcut, TrayIcon tray)
{
    std::string const keys(shortcut);
    return notice(product_name,
        "the desktop's question for " + keys + " was declined, so it does not show or hide the window",
        keys + " was not set up", tray);
}

}
