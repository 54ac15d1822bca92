#pragma once

#include "app/platform.h"
#include "core/config/environment.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The page's unread count on its way to the tray. Only the main window's page that may
// use the page bridge sets it: the title of any other page leaves the count as it is.
// The tray redraws it at most once per interval, with the count of the latest title by
// then, so that a page that changes its title without pause costs a few redraws a
// second however fast it goes.
class UnreadBadge {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds default_interval { 250 };

    struct Hooks {
        // Redraws the tray with the count (nothing: the image without one) and its tooltip.
        std::function<void(std::optional<std::uint32_t>, std::string const& tooltip)> show;
        // Calls due() once after the delay; not asked again before that call.
        std::function<void(Clock::duration)> wake_after;
    };

    UnreadBadge(
        std::string product_name, Environment, Hooks, std::chrono::milliseconds interval = default_interval);

    void title_changed(Window const&, std::string_view title, Clock::time_point now);
    // The delay that wake_after was asked for has passed.
    void due(Clock::time_point now);

private:
    void show(Clock::time_point now);

    std::string m_product_name;
    Environment m_environment;
    Hooks m_hooks;
    std::chrono::milliseconds m_interval;
    std::optional<std::uint32_t> m_latest; // of the latest title that may set it
    std::optional<std::uint32_t> m_shown; // what the tray was last told
    std::optional<Clock::time_point> m_shown_at;
    bool m_waiting { false };
};

}
