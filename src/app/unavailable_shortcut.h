#pragma once

#include "core/start_failure_notice.h"

#include <string>
#include <string_view>

namespace quarn {

// Whether the program shows its tray icon, which then shows and hides the window.
enum class TrayIcon { Shown, None };

// What the program says, once, when the desktop gives programs no global shortcut
// at all: the activation shortcut does nothing there, and the program runs on
// without it. A line for standard error, and the same as a desktop notification,
// since a program started from the menu has nobody reading that stream.
struct UnavailableShortcutNotice {
    std::string line;
    DesktopNotification notification;
};

UnavailableShortcutNotice unavailable_shortcut_notice(
    std::string_view product_name, std::string_view shortcut, TrayIcon);

// The same when the desktop asked the user about the shortcut and the user said no:
// a choice, not a fault, so the program runs on without it.
UnavailableShortcutNotice declined_shortcut_notice(
    std::string_view product_name, std::string_view shortcut, TrayIcon);

}
