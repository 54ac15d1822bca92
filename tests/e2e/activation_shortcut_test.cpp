// The activation shortcut from the keyboard, whichever program has the focus, and
// the texts and situations that stop start-up.
#include "desktop_support.h"
#include "harness/files.h"
#include "notification_service.h"
#include "portal_service.h"
#include "status_notifier.h"

#include <gmock/gmock.h>

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
TestProgram const corvana_shortcut = E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT);

class ActivationShortcut : public Session {
protected:
    void wait_shown(XWindow const& window, Shown expected)
    {
        wait_until([&] { return shown(window) == expected; }, std::string("the window ") + name_of(expected));
    }
};

struct Spelling {
    char const* name;
    TestProgram program;
};

class ShortcutSpelling : public ActivationShortcut, public ::testing::WithParamInterface<Spelling> { };

// Ctrl+Shift+P, ctrl+shift+p and "Ctrl + Shift + P" are one combination.
TEST_P(ShortcutSpelling, HidesTheWindowFromAnotherProgramAndBringsItBackFocused)
{
    auto& run = start(GetParam().program);
    auto const& window = run.window();
    XConnection x;
    auto const other = x.open_window();
    checked_output({ "xdotool", "windowactivate", "--sync", other });

    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Hidden);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Normal);
    wait_until([&] { return active_window_id() == window.id(); }, "the focus on the window");
}

INSTANTIATE_TEST_SUITE_P(ActivationShortcut, ShortcutSpelling,
    ::testing::Values(Spelling { "as_written", corvana_shortcut },
        Spelling { "lower_case", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_LOWER_CASE) },
        Spelling { "spaced", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_SPACED) }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ActivationShortcut, HoldingTheKeysTogglesOnce)
{
    auto& run = start(corvana_shortcut);
    auto const& window = run.window();
    MappingChanges changes(window.id());

    // Held past the keyboard's repeat delay, the key repeats a few dozen times.
    key_down("ctrl+shift+p");
    std::this_thread::sleep_for(1500ms);
    key_up("p");
    key_up("shift+ctrl");
    wait_shown(window, Shown::Hidden);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(changes.count(), 1) << "the window was shown and hidden more than once";

    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Normal);
}

TEST_F(ActivationShortcut, AnEmptyTextTakesNoKeyCombination)
{
    auto& run = start(corvana);
    auto const& window = run.window();
    XConnection x;
    EXPECT_TRUE(x.grab_key("p", { "ctrl", "shift" })) << "the program holds Ctrl+Shift+P";
    type_keys("ctrl+shift+p");
    std::this_thread::sleep_for(500ms);
    EXPECT_STREQ(name_of(shown(window)), name_of(Shown::Normal));
}

struct RefusedStart {
    char const* name;
    TestProgram program;
    char const* cause; // a regular expression for what follows the message
};

class RefusedShortcut : public ActivationShortcut, public ::testing::WithParamInterface<RefusedStart> { };

TEST_P(RefusedShortcut, StopsStartUpWithTheMessage)
{
    auto& run = start(GetParam().program);
    EXPECT_NE(run.wait_exit(), 0);
    EXPECT_THAT(lines(run.stderr_text()),
        Contains(MatchesRegex(std::string("Error registering global evoke shortcuts!: ") + GetParam().cause)))
        << run.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(ActivationShortcut, RefusedShortcut,
    ::testing::Values(RefusedStart { "trailing_plus", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_TRAILING_PLUS),
                          ".*piece 2 .*empty" },
        RefusedStart {
            "two_keys", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_TWO_KEYS), ".*`B` follows the key `A`.*" },
        RefusedStart { "modifier_after_key", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_MODIFIER_LAST),
            ".*`Ctrl` follows the key `A`.*" },
        RefusedStart { "only_spaces", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_SPACES), ".*piece 1 .*empty" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ActivationShortcut, ACombinationAnotherClientHoldsStopsStartUp)
{
    XConnection other_program;
    ASSERT_TRUE(other_program.grab_key("p", { "ctrl", "shift" }));
    auto& run = start(corvana_shortcut);
    EXPECT_NE(run.wait_exit(), 0);
    std::string const message = "Error registering global evoke shortcuts!: "
                                "another X client has already taken this key combination";
    EXPECT_THAT(run.stderr_text(), HasSubstr(message));
}

class ShortcutOnWayland : public ActivationShortcut, public ::testing::WithParamInterface<DisplayServer> { };

// No Wayland compositor here gives programs a global shortcut: that refuses no
// combination, so the program starts and says once, on standard error and to the
// desktop, that the tray shows and hides the window. With an X server beside the
// compositor it takes no key of that server either, which would reach the program
// only while an X11 window has the focus.
TEST_P(ShortcutOnWayland, TheProgramStartsAndSaysOnceThatTheTrayShowsAndHidesTheWindow)
{
    NotificationService notifications({ "body" });
    StatusNotifierWatcher watcher;
    auto& run = start(corvana_shortcut, { .display = GetParam() });
    (void)server.wait_report("page");
    TrayClient tray(watcher.wait_item());

    auto const shown = notifications.wait_notifications(1);
    EXPECT_EQ(shown.front().app_name, "Corvana");
    EXPECT_EQ(shown.front().summary, "Ctrl+Shift+P does not work on this desktop");
    EXPECT_EQ(shown.front().body,
        "This desktop gives programs no global shortcut, so Ctrl+Shift+P does not show or hide the window; "
        "the tray icon's Show and Hide do.");
    if (GetParam() == DisplayServer::WaylandBesideX11) {
        XConnection x;
        EXPECT_TRUE(x.grab_key("p", { "ctrl", "shift" })) << "the program holds Ctrl+Shift+P on the X server";
    }

    tray.click(tray.entry("Quit").id, TrayClient::Answer::MayNotCome);
    EXPECT_EQ(run.wait_exit(), 0);
    // The toolkit has its own complaints about a compositor without input devices.
    std::vector<std::string> said;
    for (auto const& line : lines(run.stderr_text())) {
        if (line.find("shortcut") != std::string::npos)
            said.push_back(line);
    }
    EXPECT_THAT(said,
        ElementsAre("Corvana: this desktop gives programs no global shortcut, so Ctrl+Shift+P does not show "
                    "or hide the window; the tray icon's Show and Hide do."));
    EXPECT_EQ(notifications.notifications().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ActivationShortcut, ShortcutOnWayland,
    ::testing::Values(DisplayServer::Wayland, DisplayServer::WaylandBesideX11), [](auto const& info) {
        return std::string(info.param == DisplayServer::Wayland ? "wayland" : "wayland_beside_x11");
    });

// A Wayland desktop whose portal has global shortcuts: the program asks it for the
// combination, and the portal's Activated shows and hides the window.
class ShortcutThroughThePortal : public ActivationShortcut {
protected:
    ShortcutThroughThePortal()
    {
        server.route("/", [](Request const&) { return Response::redirect("/visibility.html"); });
    }

    void wait_visibility(std::string const& expected)
    {
        EXPECT_EQ(server.wait_report("visibility"), "\"" + expected + "\"");
    }

    // The lines of standard error that speak of the shortcut.
    static std::vector<std::string> shortcut_lines(ProgramRun const& run)
    {
        std::vector<std::string> said;
        for (auto const& line : lines(run.stderr_text())) {
            if (line.find("shows and hides") != std::string::npos
                || line.find("shortcut") != std::string::npos)
                said.push_back(line);
        }
        return said;
    }
};

TEST_F(ShortcutThroughThePortal, BindsThePreferredTriggerAndActivatedHidesAndShowsTheWindow)
{
    PortalService portal({ .trigger_description = "Meta+F9" });
    StatusNotifierWatcher watcher;
    auto& run = start(corvana_shortcut, { .display = DisplayServer::Wayland });
    wait_visibility("visible");
    TrayClient tray(watcher.wait_item());
    portal.wait_call("BindShortcuts");
    EXPECT_THAT(portal.calls(), ElementsAre("CreateSession", "ListShortcuts", "BindShortcuts"));
    auto const asked = portal.bind_requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().preferred_trigger, "CTRL+SHIFT+p");
    EXPECT_EQ(asked.front().description, "Show or hide the window");

    for (int round = 0; round < 2; ++round) {
        portal.activate();
        wait_visibility("hidden");
        portal.activate();
        wait_visibility("visible");
    }

    // The desktop chose another key than the configured one: the program tells which.
    wait_until(
        [&] {
            return tray.item_property("Title").find("Meta+F9 shows or hides the window") != std::string::npos;
        },
        "the tray's tooltip naming the key");
    EXPECT_THAT(shortcut_lines(run), ElementsAre("Corvana: Meta+F9 shows and hides the window."));

    // Only the portal's own Activated counts, not another client's of the bus.
    auto impostor = session_connection();
    ASSERT_TRUE(g_dbus_connection_emit_signal(impostor.get(), nullptr, "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.GlobalShortcuts", "Activated",
        g_variant_new("(ost@a{sv})", portal.session().c_str(), "toggle-window", guint64 { 0 },
            g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
        nullptr));
    g_dbus_connection_flush_sync(impostor.get(), nullptr, nullptr);
    EXPECT_THROW((void)server.wait_report("visibility", 2s), HarnessFailure);
}

TEST_F(ShortcutThroughThePortal, AShortcutBoundInAnEarlierRunIsNotAskedForAgain)
{
    PortalService portal(
        { .bound_before = { { "toggle-window", "Show or hide the window", "", "Ctrl+Shift+P" } } });
    auto& run = start(corvana_shortcut, { .display = DisplayServer::Wayland });
    wait_visibility("visible");
    portal.wait_call("ListShortcuts");
    wait_until([&] { return !shortcut_lines(run).empty(); }, "the line naming the key");
    EXPECT_THAT(shortcut_lines(run), ElementsAre("Corvana: Ctrl+Shift+P shows and hides the window."));
    portal.activate();
    wait_visibility("hidden");
    EXPECT_THAT(portal.calls(), Not(Contains("BindShortcuts")));
}

TEST_F(ShortcutThroughThePortal, APortalWithARegistryOfApplicationIdsGetsTheIdentifierFirst)
{
    PortalService portal({ .registry = true });
    start(corvana_shortcut, { .display = DisplayServer::Wayland });
    portal.wait_call("BindShortcuts");
    EXPECT_THAT(portal.calls(), ElementsAre("Register", "CreateSession", "ListShortcuts", "BindShortcuts"));
    EXPECT_EQ(portal.registered_id(), "com.quarn.corvana");
}

TEST_F(ShortcutThroughThePortal, ARefusalStopsTheProgramWithTheMessage)
{
    PortalService portal({ .bind_response = 2 });
    auto& run = start(corvana_shortcut, { .display = DisplayServer::Wayland });
    EXPECT_NE(run.wait_exit(), 0);
    EXPECT_THAT(lines(run.stderr_text()),
        Contains("Error registering global evoke shortcuts!: the desktop portal did not bind it: the desktop "
                 "ended the request"))
        << run.stderr_text();
}

// The user's no to the desktop's question is a choice: the program runs on without
// the key, says so once, and the tray still shows and hides the window.
TEST_F(ShortcutThroughThePortal, AQuestionTheUserDeclinedLeavesTheProgramRunning)
{
    NotificationService notifications({ "body" });
    StatusNotifierWatcher watcher;
    PortalService portal({ .bind_response = 1 });
    auto& run = start(corvana_shortcut, { .display = DisplayServer::Wayland });
    wait_visibility("visible");
    auto const shown = notifications.wait_notifications(1);
    EXPECT_EQ(shown.front().body,
        "The desktop's question for Ctrl+Shift+P was declined, so it does not show or hide the window; the "
        "tray icon's Show and Hide do.");
    EXPECT_THAT(lines(run.stderr_text()),
        Contains("Corvana: the desktop's question for Ctrl+Shift+P was declined, so it does not show or hide "
                 "the window; the tray icon's Show and Hide do."));
    // Still running, and the tray still hides the window.
    TrayClient tray(watcher.wait_item());
    tray.click(tray.entry("Hide").id);
    wait_visibility("hidden");
}

}
}
