#pragma once

#include "core/config/accelerator.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the desktop portal's global shortcuts are asked, and what the program makes of
// their answers: everything of that conversation that is not a bus call.
namespace quarn {

// The one shortcut the program asks the portal for.
struct PortalShortcutRequest {
    std::string id;
    std::string description;
    // The combination as the portal writes triggers: "CTRL+SHIFT+p".
    std::string preferred_trigger;
};

// The activation shortcut as the portal is asked for it, from the configured combination.
PortalShortcutRequest portal_shortcut_request(Accelerator const&);

// The combination in the notation of the desktop's shortcut triggers: the modifiers
// CTRL, ALT, SHIFT and LOGO in that order, then the key's keysym name ("p", "space",
// "F12", "Page_Up", "KP_0", "bracketleft"), joined by "+". CmdOrCtrl reads as Ctrl on
// this desktop, so it is CTRL here too, as in the X11 grab.
std::string portal_trigger(Accelerator const&);

// A shortcut as ListShortcuts and BindShortcuts answer it.
struct ListedShortcut {
    std::string id;
    // The desktop's own words for the key it gave; empty when it gave none yet.
    std::string trigger_description;
};

// The program's shortcut, when the desktop lists it: it was bound in an earlier
// run, and asking again would have the desktop ask the user again.
std::optional<ListedShortcut> bound_shortcut(std::span<ListedShortcut const>, std::string_view id);

// What the program says once the desktop has bound the shortcut: which key it got
// (the desktop may have chosen another than the configured one, or none).
std::string portal_shortcut_line(std::string_view product_name, std::string_view trigger_description);
// The same for the tray icon's tooltip.
std::string portal_shortcut_tooltip(std::string_view trigger_description);

}
