/*
 * Lets a start claim the program's identifier through the Desktop, or else hand the launcher's
 * activation token to the run that holds it. That run's on_activate can then pass the token to
 * bring_back_main_window.
 */
#include "app/single_instance.h"

#include "app/main_window.h"

namespace quarn {

ActivationRequest launcher_activation(Environment const& environment)
{
    // XDG_ACTIVATION_TOKEN is tried first; an unset or empty variable falls through, and with
    // neither the request stays empty.
    for (char const* name : { "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID" }) {
        if (auto token = environment(name); token && !token->empty())
            return { *token };
    }
    return {};
}

Result<InstanceClaim> claim_single_instance(Desktop& desktop, std::string const& identifier,
    std::string const& product, Environment const& environment, LaterStart later,
    std::function<void(ActivationRequest const&)> on_activate)
{
    auto const request = launcher_activation(environment);
    // A run that ends between this start's claim and its hand-over leaves the
    // identifier free for the next claim; one that comes and goes again each time
    // is no run to hand over to.
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        auto claim = desktop.claim_instance(identifier, on_activate);
        // Failing to claim is not fatal: the empty InstanceClaim lets this start run, holding
        // nothing.
        if (!claim) {
            desktop.print_error(product + ": can't tell whether " + product
                + " runs already, so it starts: " + claim.error());
            return InstanceClaim {};
        }
        if (auto* held = std::get_if<std::unique_ptr<Registration>>(&*claim))
            return InstanceClaim { std::move(*held), false };
        if (later == LaterStart::LeavesItAsItIs)
            return InstanceClaim { nullptr, true };
        auto handed = desktop.activate_instance(identifier, request);
        if (!handed)
            return fail("Another run of " + product + " holds " + identifier
                + " but did not answer: " + handed.error());
        // Any answer other than Taken means the holder let go, so the next attempt claims again.
        if (*handed == HandOver::Taken)
            return InstanceClaim { nullptr, true };
    }
    return fail("Another run of " + product + " holds " + identifier + " and lets go of it at once, "
        + std::to_string(attempts) + " times");
}

void bring_back_main_window(Application& application, ActivationRequest const& request)
{
    Window* window = application.window(main_window_label);
    if (!window)
        return;
    window->unminimize();
    // A window that fails to show is not focused.
    if (!window->show())
        return;
    window->focus_with_token(request.activation_token);
}

}
