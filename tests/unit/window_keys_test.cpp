#include "app/window_keys.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(WindowKeys, TheBrowserKeysAndNothingNearThem)
{
    struct Case {
        std::string_view pressed;
        std::optional<WindowAction> action;
    } const cases[] = {
        { "Alt+Left", WindowAction::Back },
        { "Alt+Right", WindowAction::Forward },
        { "F5", WindowAction::Reload },
        // The page scripts reload on its release: a second reload would be one too many.
        { "Ctrl+R", std::nullopt },
        { "Ctrl+P", WindowAction::Print },
        { "Ctrl+F", WindowAction::Find },
        // Other modifiers make other shortcuts, which belong to the page.
        { "Left", std::nullopt },
        { "Ctrl+Left", std::nullopt },
        { "Alt+Shift+Left", std::nullopt },
        { "Ctrl+Shift+R", std::nullopt },
        { "Shift+F5", std::nullopt },
        { "Ctrl+F5", std::nullopt },
        { "R", std::nullopt },
        { "Alt+F", std::nullopt },
        { "Ctrl+Alt+P", std::nullopt },
        { "F11", WindowAction::ToggleFullScreen },
        { "Shift+F11", std::nullopt },
        { "Ctrl+F11", std::nullopt },
        // Out of full screen Escape is the page's alone.
        { "Escape", std::nullopt },
    };
    FullScreenState const windowed;
    for (auto const& c : cases) {
        auto const pressed = parse_accelerator(c.pressed);
        ASSERT_TRUE(pressed.ok()) << c.pressed;
        EXPECT_EQ(window_action(*pressed, windowed), c.action) << c.pressed;
    }
}

// Escape leaves a full screen that F11 or the page entered, and only such a one: not
// the one the window opened in, nor one the desktop put it in unasked. What put the
// window there is known once the window manager has done it, and forgotten once it
// has taken the window out.
TEST(WindowKeys, EscapeLeavesTheFullScreenThatTheKeyOrThePageEntered)
{
    auto const escape = *parse_accelerator("Escape");
    auto const leaves = [&](FullScreenState const& state) {
        return window_action(escape, state) == WindowAction::LeaveFullScreen;
    };
    struct Case {
        char const* name;
        std::optional<FullScreenCause> asked;
        bool escape_leaves;
    } const cases[] = {
        { "F11", FullScreenCause::Key, true },
        { "the page", FullScreenCause::Page, true },
        { "the window's opening", FullScreenCause::Opening, false },
        { "the desktop, unasked", std::nullopt, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FullScreenState state;
        if (c.asked)
            state.asked(*c.asked);
        EXPECT_FALSE(leaves(state)) << "before the window manager has done it";
        state.changed(true);
        EXPECT_TRUE(state.full_screen());
        EXPECT_EQ(leaves(state), c.escape_leaves);
        // Asking again in full screen changes nothing of how it came there.
        state.asked(c.escape_leaves ? FullScreenCause::Opening : FullScreenCause::Key);
        state.changed(true);
        EXPECT_EQ(leaves(state), c.escape_leaves);
        state.changed(false);
        EXPECT_FALSE(state.full_screen());
        EXPECT_FALSE(leaves(state));
        // The next full screen is the next cause's.
        state.changed(true);
        EXPECT_FALSE(leaves(state));
    }
}

TEST(WindowKeys, MatchCounts)
{
    EXPECT_EQ(matches_text(0, false), "No matches");
    EXPECT_EQ(matches_text(1, false), "1 match");
    EXPECT_EQ(matches_text(7, false), "7 matches");
    EXPECT_EQ(matches_text(1000, true), "More than 1000 matches");
}

}
}
