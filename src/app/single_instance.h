#pragma once

#include "app/desktop.h"
#include "app/platform.h"
#include "core/config/environment.h"
#include "core/result.h"

#include <functional>
#include <memory>
#include <string>

// The program runs once per user: a later start hands over to the run that is there
// and ends, and that run brings its window back.
namespace quarn {

// The token with which the launcher lets this start's window come to the front:
// XDG_ACTIVATION_TOKEN on Wayland, the startup id DESKTOP_STARTUP_ID on X11.
ActivationRequest launcher_activation(Environment const&);

// A start after its claim on the identifier.
struct InstanceClaim {
    // The first run's claim, held for the whole run; nothing for a start that handed
    // over, or where the desktop could not tell.
    std::unique_ptr<Registration> held;
    // This start handed the launcher's token to the run that was there already.
    bool handed_over { false };
};

// What a later start asks of the run that is there: its window back, or nothing (a
// start at login, whose window would have stayed hidden, finds the program running).
enum class LaterStart { BringsBackTheWindow, LeavesItAsItIs };

// Claims `identifier` for this run; when another run holds it, hands that run the
// launcher's token, unless `later` leaves it as it is. A desktop that can't tell
// whether the program runs already lets this start run all the same, and `product`
// says so on standard error. Fails when the run that holds the identifier does not
// answer.
Result<InstanceClaim> claim_single_instance(Desktop&, std::string const& identifier,
    std::string const& product, Environment const&, LaterStart later,
    std::function<void(ActivationRequest const&)> on_activate);

// What the run does for a later start: what the tray's Show does (shown, restored
// from minimized), and then the focus, with the token that start handed over.
void bring_back_main_window(Application&, ActivationRequest const&);

}
