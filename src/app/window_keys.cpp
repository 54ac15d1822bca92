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

void FullScreenState::asked(FullScreenCause cause)
{
    // A window in full screen already stays as it came there.
    if (!m_cause)
        m_asked = cause;
}

void FullScreenState::changed(bool full_screen)
{
    if (!full_screen) {
        m_asked.reset();
        m_cause.reset();
    } else if (!m_cause) {
        m_cause = m_asked.value_or(FullScreenCause::Opening);
        m_asked.reset();
    }
}

std::optional<WindowAction> window_action(Accelerator const& pressed, FullScreenState const& full_screen)
{
    static std::array<std::pair<Accelerator, WindowAction>, 6> const keys { {
        { { bits(Modifier::Alt), NamedKey::Left }, WindowAction::Back },
        { { bits(Modifier::Alt), NamedKey::Right }, WindowAction::Forward },
        { { 0, NamedKey::F5 }, WindowAction::Reload },
        { { bits(Modifier::Control), 'P' }, WindowAction::Print },
        { { bits(Modifier::Control), 'F' }, WindowAction::Find },
        { { 0, NamedKey::F11 }, WindowAction::ToggleFullScreen },
    } };
    for (auto const& [key, action] : keys) {
        if (key == pressed)
            return action;
    }
    if (pressed == Accelerator { 0, NamedKey::Escape } && full_screen.escape_leaves())
        return WindowAction::LeaveFullScreen;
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
