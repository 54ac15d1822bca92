/*
 * Checks the tray's three menu entries and how handle_tray_event acts on the main window of a
 * FakeApplication. A table of events gives the window's flags before and after each event.
 * Separate tests cover a compositor session where Hide hides rather than minimizes, and the order
 * Quit runs its two callbacks in. The last table checks that toggle_main_window shows or hides a
 * lone window and when it takes focus.
 */
#include "app/activation.h"
#include "app/tray_menu.h"
#include "fake_application.h"

#include <gmock/gmock.h>

namespace quarn {
namespace {

using testing::FakeApplication;
using testing::FakeWindow;

TEST(TrayMenu, OffersShowHideAndQuitInThatOrder)
{
    auto const tray = build_system_tray();
    ASSERT_EQ(tray.menu.size(), 3u);
    EXPECT_EQ(tray.menu[0].id, "show_app");
    EXPECT_EQ(tray.menu[0].label, "Show");
    EXPECT_EQ(tray.menu[1].id, "hide_app");
    EXPECT_EQ(tray.menu[1].label, "Hide");
    EXPECT_EQ(tray.menu[2].id, "quit");
    EXPECT_EQ(tray.menu[2].label, "Quit");
}

// The main window before an event and what the event leaves of it.
struct WindowLook {
    bool visible;
    bool minimized;
    bool focused;

    // The defaulted comparison lets a whole look be checked in one EXPECT_EQ, so any single flag
    // that differs fails the case.
    bool operator==(WindowLook const&) const = default;
};

// One table row holds the event fed in, the window flags set before it and the flags expected
// after; the name becomes the test's suffix.
struct TrayCase {
    char const* name;
    TrayEvent event;
    WindowLook before;
    WindowLook after;
};

using Kind = TrayEvent::Kind;

// Only menu clicks on show_app and hide_app change the window, and ids must match exactly. Left,
// double and right clicks leave it as it was even when they carry a known id, and a right click on
// quit does not quit.
TrayCase const tray_cases[] = {
    { "hide_minimizes", { Kind::MenuItemClick, "hide_app" }, { true, false, false }, { true, true, false } },
    { "show_shows_without_focus", { Kind::MenuItemClick, "show_app" }, { false, false, false },
        { true, false, false } },
    { "show_restores_a_minimized_window", { Kind::MenuItemClick, "show_app" }, { true, true, false },
        { true, false, false } },
    { "show_restores_a_window_hidden_while_minimized", { Kind::MenuItemClick, "show_app" },
        { false, true, false }, { true, false, false } },
    // The panel's token is for raising the window: Show then gives it the focus.
    { "show_with_a_token_focuses", { Kind::MenuItemClick, "show_app", "token" }, { true, false, false },
        { true, false, true } },
    { "show_with_a_token_restores_and_focuses", { Kind::MenuItemClick, "show_app", "token" },
        { false, true, false }, { true, false, true } },
    { "hide_ignores_a_token", { Kind::MenuItemClick, "hide_app", "token" }, { true, false, false },
        { true, true, false } },
    { "ids_are_case_sensitive", { Kind::MenuItemClick, "Hide_App" }, { true, false, false },
        { true, false, false } },
    { "unknown_id", { Kind::MenuItemClick, "settings" }, { true, false, false }, { true, false, false } },
    { "left_click", { Kind::LeftClick, "hide_app" }, { true, false, false }, { true, false, false } },
    { "double_click", { Kind::DoubleClick, "show_app" }, { false, false, false }, { false, false, false } },
    { "right_click", { Kind::RightClick, "quit" }, { true, false, false }, { true, false, false } },
};

class TrayEventCase : public ::testing::TestWithParam<TrayCase> { };

TEST_P(TrayEventCase, ActsOnTheMainWindowOnly)
{
    FakeApplication application;
    WindowOptions options;
    options.label = "quarn";
    // The window the fake creates is a FakeWindow, so the cast lets the test set and read its
    // flags directly.
    auto& window = static_cast<FakeWindow&>(*application.create_window(options).value());
    auto const& before = GetParam().before;
    window.visible = before.visible;
    window.minimized = before.minimized;
    window.focused = before.focused;
    bool quit = false;
    // Both quit callbacks only raise a flag, so any case that reached the quit path fails the
    // final check.
    TrayQuit const quitting { [&] { quit = true; }, [&] { quit = true; } };

    handle_tray_event(application, GetParam().event, quitting);
    EXPECT_EQ((WindowLook { window.visible, window.minimized, window.focused }), GetParam().after);
    // The focus token is checked only when the window ends focused; Show must hand the window the
    // event's own token.
    if (window.focused) {
        EXPECT_EQ(window.focus_token, GetParam().event.activation_token);
    }
    EXPECT_FALSE(quit);
}

// Each row's name becomes the test name, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(TrayMenu, TrayEventCase, ::testing::ValuesIn(tray_cases),
    [](auto const& info) { return std::string(info.param.name); });

// Where no program can bring its minimized window back, Hide hides the window and
// Show shows it again; a window the user minimized there is left to the compositor.
TEST(TrayMenu, WithoutAWayBackFromMinimizedHideHidesAndShowShows)
{
    FakeApplication application;
    // In a compositor_session Hide hides instead of minimizing, as the checks in the loop show.
    application.session = compositor_session;
    WindowOptions options;
    options.label = "quarn";
    auto& window = static_cast<FakeWindow&>(*application.create_window(options).value());
    window.visible = true;
    TrayQuit const quit { [] {}, [] {} };
    // Two rounds make sure Show leaves the window in a state that Hide can act on again.
    for (int round = 0; round < 2; ++round) {
        handle_tray_event(application, { Kind::MenuItemClick, "hide_app" }, quit);
        EXPECT_EQ((WindowLook { window.visible, window.minimized, window.focused }),
            (WindowLook { false, false, false }));
        handle_tray_event(application, { Kind::MenuItemClick, "show_app" }, quit);
        EXPECT_EQ((WindowLook { window.visible, window.minimized, window.focused }),
            (WindowLook { true, false, false }));
    }
}

TEST(TrayMenu, QuitSavesTheStateBeforeEndingTheProcess)
{
    FakeApplication application;
    std::vector<std::string> steps;
    // The callbacks record their order, so the check fails if ending runs before saving or either
    // is skipped.
    TrayQuit const quit { [&] { steps.push_back("save"); }, [&] { steps.push_back("end"); } };
    handle_tray_event(application, { Kind::MenuItemClick, "quit" }, quit);
    EXPECT_EQ(steps, (std::vector<std::string> { "save", "end" }));
}

struct ToggleCase {
    char const* name;
    WindowLook before;
    WindowLook after;
};

// The toggle decides by the visible flag alone. A minimized window counts as shown and is hidden
// with its minimized flag kept. A hidden window that is not minimized comes back focused.
ToggleCase const toggle_cases[] = {
    { "visible_hides", { true, false, true }, { false, false, true } },
    { "minimized_counts_as_visible", { true, true, false }, { false, true, false } },
    { "hidden_shows_focused", { false, false, false }, { true, false, true } },
    // A window hidden while minimized comes back minimized, which takes no focus.
    { "hidden_minimized_shows_without_focus", { false, true, false }, { true, true, false } },
};

class ToggleMainWindow : public ::testing::TestWithParam<ToggleCase> { };

TEST_P(ToggleMainWindow, HidesOrShowsAndFocuses)
{
    // toggle_main_window works on one window, so no application is needed and the window is built
    // from empty options.
    FakeWindow window({});
    window.visible = GetParam().before.visible;
    window.minimized = GetParam().before.minimized;
    window.focused = GetParam().before.focused;
    toggle_main_window(window);
    EXPECT_EQ((WindowLook { window.visible, window.minimized, window.focused }), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Activation, ToggleMainWindow, ::testing::ValuesIn(toggle_cases),
    [](auto const& info) { return std::string(info.param.name); });

}
}
