/*
 * Tests how a configured key combination becomes a desktop portal shortcut request.
 * parse_accelerator reads the text, and portal_trigger writes the modifiers in a fixed order
 * followed by a name for the key. bound_shortcut finds the program's entry among the shortcuts the
 * desktop lists. The line and tooltip helpers then report which key, if any, the desktop gave.
 */
#include "app/portal_shortcut.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quarn {
namespace {

struct Trigger {
    char const* text;
    char const* trigger;
};

// As the configuration writes a combination, and as the portal is asked for it.
Trigger const triggers[] = {
    { "Ctrl+Shift+P", "CTRL+SHIFT+p" },
    { "shift+ctrl+p", "CTRL+SHIFT+p" },
    { "alt + space", "ALT+space" },
    // Ctrl on this desktop, as the X11 grab takes it; Cmd is the key beside Alt.
    { "CmdOrCtrl+F12", "CTRL+F12" },
    { "Super+Cmd+F12", "LOGO+F12" },
    { "Ctrl+Alt+Shift+Super+Delete", "CTRL+ALT+SHIFT+LOGO+Delete" },
    { "F1", "F1" },
    { "Ctrl+1", "CTRL+1" },
    { "Ctrl+[", "CTRL+bracketleft" },
    { "Ctrl+\\", "CTRL+backslash" },
    { "Alt+'", "ALT+apostrophe" },
    { "Ctrl+`", "CTRL+grave" },
    { "Ctrl+Plus", "CTRL+plus" },
    { "Ctrl+PageUp", "CTRL+Page_Up" },
    { "Alt+Enter", "ALT+Return" },
    { "Ctrl+Num7", "CTRL+KP_7" },
    { "Ctrl+NumAdd", "CTRL+KP_Add" },
    { "Ctrl+PrintScreen", "CTRL+Print" },
    { "VolumeUp", "XF86AudioRaiseVolume" },
    { "MediaPlayPause", "XF86AudioPlay" },
};

TEST(PortalTrigger, WritesTheCombinationInTheNotationOfTheDesktopsTriggers)
{
    // The expected triggers show that modifiers come out as CTRL, ALT, SHIFT, LOGO whatever order
    // they were written in. Letters become lowercase, and named keys take X keysym names such as
    // Page_Up or KP_7.
    for (auto const& [text, trigger] : triggers) {
        auto const accelerator = parse_accelerator(text);
        ASSERT_TRUE(accelerator) << text;
        EXPECT_EQ(portal_trigger(*accelerator), trigger) << text;
    }
}

TEST(PortalTrigger, NamesEveryNamedKeyApart)
{
    std::set<std::string> names;
    // Walks every NamedKey value from 0 through MediaPrevious. The set size at the end proves that
    // no two of those keys share a trigger name.
    for (int key = 0; key <= static_cast<int>(NamedKey::MediaPrevious); ++key) {
        auto const name = portal_trigger({ 0, static_cast<NamedKey>(key) });
        EXPECT_FALSE(name.empty()) << key;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(NamedKey::MediaPrevious) + 1);
}

TEST(PortalShortcutRequest, AsksForTheConfiguredCombination)
{
    // An uppercase 'P' with only Control set becomes CTRL+p, lowercase as in the table above.
    auto const request = portal_shortcut_request({ static_cast<std::uint8_t>(Modifier::Control), 'P' });
    EXPECT_EQ(request.preferred_trigger, "CTRL+p");
    EXPECT_FALSE(request.id.empty());
    EXPECT_FALSE(request.description.empty());
}

TEST(BoundShortcut, IsTheProgramsShortcutWhenTheDesktopListsIt)
{
    // Ids are matched whole: toggle does not find toggle-window.
    std::vector<ListedShortcut> const listed { { "other", "Ctrl+O" }, { "toggle-window", "Meta+F9" } };
    auto const found = bound_shortcut(listed, "toggle-window");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->trigger_description, "Meta+F9");
    EXPECT_FALSE(bound_shortcut(listed, "toggle"));
    EXPECT_FALSE(bound_shortcut({}, "toggle-window"));
    // Listed without a key: bound all the same, the desktop's settings give it one.
    std::vector<ListedShortcut> const keyless { { "toggle-window", "" } };
    EXPECT_TRUE(bound_shortcut(keyless, "toggle-window"));
}

TEST(PortalShortcutLine, NamesTheKeyTheDesktopGaveOrSaysItGaveNone)
{
    // An empty trigger description selects the wording that says no key has been given yet.
    EXPECT_EQ(portal_shortcut_line("Corvana", "Meta+F9"), "Corvana: Meta+F9 shows and hides the window.");
    EXPECT_EQ(portal_shortcut_line("Corvana", ""),
        "Corvana: the desktop has given the shortcut that shows and hides the window no key yet; its "
        "shortcut settings can give it one.");
    EXPECT_EQ(portal_shortcut_tooltip("Meta+F9"), "Meta+F9 shows or hides the window");
    EXPECT_EQ(portal_shortcut_tooltip(""), "No key shows or hides the window yet");
}

}
}
