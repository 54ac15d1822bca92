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
    };
    for (auto const& c : cases) {
        auto const pressed = parse_accelerator(c.pressed);
        ASSERT_TRUE(pressed.ok()) << c.pressed;
        EXPECT_EQ(window_action(*pressed), c.action) << c.pressed;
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
