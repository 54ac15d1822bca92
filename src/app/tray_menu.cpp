#include "app/tray_menu.h"

#include "app/main_window.h"

namespace quarn {

TrayDescription build_system_tray()
{
    return { {
        { "show_app", "Show" },
        { "hide_app", "Hide" },
        { "quit", "Quit" },
    } };
}

void handle_tray_event(Application& application, TrayEvent const& event, TrayQuit const& quit)
{
    if (event.kind != TrayEvent::Kind::MenuItemClick)
        return;
    if (event.item_id == "quit") {
        quit.save_window_state();
        quit.end_process();
        return;
    }
    if (event.item_id != "hide_app" && event.item_id != "show_app")
        return;
    // The main window lives as long as the event loop that delivers tray events.
    Window* window = application.window(main_window_label);
    if (!window)
        return;
    if (event.item_id == "hide_app") {
        // Where the program cannot bring a minimized window back, "Hide" hides it,
        // so that "Show" can show it again.
        if (application.session_abilities().unminimize)
            window->minimize();
        else
            window->hide();
        return;
    }
    // "Hide" minimizes: a "Show" that left a minimized window as it is would do
    // nothing that the user can see.
    window->unminimize();
    if (!window->show())
        return;
    if (!event.activation_token.empty())
        window->focus_with_token(event.activation_token);
}

}
