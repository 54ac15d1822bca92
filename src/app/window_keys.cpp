#include "app/window_keys.h"

#include <array>
#include <utility>

namespace quarn {

namespace {

constexpr std::uint8_t bits(Modifier modifier)
{
    return static_cast<std::uint8_t>(modifier);
}

}

std::optional<WindowAction> window_action(Accelerator const& pressed)
{
    static std::array<std::pair<Accelerator, WindowAction>, 5> const keys { {
        { { bits(Modifier::Alt), NamedKey::Left }, WindowAction::Back },
        { { bits(Modifier::Alt), NamedKey::Right }, WindowAction::Forward },
        { { 0, NamedKey::F5 }, WindowAction::Reload },
        { { bits(Modifier::Control), 'P' }, WindowAction::Print },
        { { bits(Modifier::Control), 'F' }, WindowAction::Find },
    } };
    for (auto const& [key, action] : keys) {
        if (key == pressed)
            return action;
    }
    return std::nullopt;
}

std::string matches_text(unsigned count, bool more)
{
    if (more)
        return "More than " + std::to_string(count) + " matches";
    if (count == 0)
        return "No matches";
    if (count == 1)
        return "1 match";
    return std::to_string(count) + " matches";
}

}
