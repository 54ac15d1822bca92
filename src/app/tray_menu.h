#pragma once

#include "app/platform.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The notification-area icon's menu and what its items do.
namespace quarn {

struct TrayMenuItem {
    std::string id; // handed back when the item is chosen
    std::string label; // what the user reads
};

// The tray as the program describes it. The icon is not part of it: the shell shows
// the tray image of the shell configuration.
struct TrayDescription {
    std::vector<TrayMenuItem> menu;
};

struct TrayEvent {
    enum class Kind { MenuItemClick, LeftClick, RightClick, DoubleClick };
    Kind kind { Kind::MenuItemClick };
    std::string item_id {}; // for a menu-item click
    // The token with which the panel lets the program's window come to the front
    // after this click, where the panel hands one over; empty otherwise.
    std::string activation_token {};
};

// How "Quit" leaves: save the window state, then end the process at once.
struct TrayQuit {
    std::function<void()> save_window_state;
    std::function<void()> end_process; // does not return
};

// "Show", "Hide" and "Quit", with the ids "show_app", "hide_app" and "quit".
TrayDescription build_system_tray();

// "show_app" shows the main window and restores it when it is minimized, and raises
// it with the focus only with the panel's activation token (a Wayland compositor
// raises no window without one); "hide_app" minimizes it, or hides it where the session
// lets no program bring a minimized window back; "quit" saves the window state
// whatever comes of it and ends the process. Every other event does nothing.
void handle_tray_event(Application&, TrayEvent const&, TrayQuit const&);

}
