// A second start of the program while it runs: it hands over to the first run, whose
// window comes back, and ends.
#include "desktop_support.h"
#include "status_notifier.h"

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
TestProgram const corvana_shortcut = E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT);

class SingleInstance : public Session {
protected:
    StatusNotifierWatcher watcher;

    // The second start ends by itself, at once, well and without a word.
    void start_again(TestProgram const& program, RunOptions const& options = {},
        std::source_location where = std::source_location::current())
    {
        auto& second = start(program, options, where);
        EXPECT_EQ(second.wait_exit(10s, where), 0) << second.stderr_text();
        EXPECT_EQ(second.stderr_text(), "");
    }

    // The first run's window is back, restored, with the focus.
    void expect_brought_back(XWindow const& window)
    {
        wait_until([&] { return shown(window) == Shown::Normal; }, "the window shown");
        wait_until([&] { return active_window_id() == window.id(); }, "the focus on the window");
    }

    // Each load of a page reports "page": the first run's load, and no other.
    void expect_loaded_once(std::source_location where = std::source_location::current())
    {
        server.wait_report("page", 30s, where);
        EXPECT_THROW(server.wait_report("page", 1s, where), HarnessFailure) << "a second load";
    }
};

TEST_F(SingleInstance, ASecondStartBringsBackTheWindowThatTheTrayMinimized)
{
    auto& first = start(corvana);
    auto const& window = first.window();
    TrayClient tray(watcher.wait_item());
    tray.click(tray.entry("Hide").id);
    wait_until([&] { return shown(window) == Shown::Minimized; }, "the window minimized");

    start_again(corvana);
    expect_brought_back(window);

    // It still runs as it did: the tray hides and shows the window.
    tray.click(tray.entry("Hide").id);
    wait_until([&] { return shown(window) == Shown::Minimized; }, "the window minimized again");
    start_again(corvana);
    expect_brought_back(window);
    expect_loaded_once();
}

TEST_F(SingleInstance, ASecondStartBringsBackAMinimizedWindow)
{
    auto& first = start(corvana);
    auto const& window = first.window();
    checked_output({ "xdotool", "windowminimize", "--sync", window.id() });
    wait_until([&] { return shown(window) == Shown::Minimized; }, "the window minimized");

    start_again(corvana);
    expect_brought_back(window);
    expect_loaded_once();
}

// The first run holds the shortcut: the second start hands over before it would
// try to take it.
TEST_F(SingleInstance, ASecondStartBringsBackTheWindowThatTheShortcutHid)
{
    auto& first = start(corvana_shortcut);
    auto const& window = first.window();
    type_keys("ctrl+shift+p");
    wait_until([&] { return shown(window) == Shown::Hidden; }, "the window hidden");

    start_again(corvana_shortcut);
    expect_brought_back(window);
    expect_loaded_once();
    // The shortcut is still the first run's.
    type_keys("ctrl+shift+p");
    wait_until([&] { return shown(window) == Shown::Hidden; }, "the window hidden again");
}

TEST_F(SingleInstance, ASecondStartRaisesAWindowBehindAnother)
{
    auto& first = start(corvana);
    auto const& window = first.window();
    XConnection other;
    auto const other_window = other.open_window();
    wait_until([&] { return active_window_id() == other_window; }, "the other window in front");

    start_again(corvana);
    expect_brought_back(window);
    expect_loaded_once();
}

// Once the first run has ended, a start is a first run again.
TEST_F(SingleInstance, AStartAfterTheRunEndedRunsAgain)
{
    auto& first = start(corvana);
    first.window();
    server.wait_report("page");
    first.close();
    EXPECT_EQ(first.wait_exit(), 0) << first.stderr_text();

    auto& next = start(corvana);
    next.window();
    server.wait_report("page");
}

// The running program keeps the answers to sites too: they go only once it is closed.
TEST_F(SingleInstance, ForgettingTheSitesAnswersWaitsForTheProgramToBeClosed)
{
    auto& first = start(corvana);
    first.window();
    RunOptions const forget_answers { .arguments = { "--forget-site-permissions" } };
    auto& refused = start(corvana, forget_answers);
    EXPECT_EQ(refused.wait_exit(), 1);
    EXPECT_EQ(refused.stderr_text(),
        "Corvana is running: close it, then forget the answers with --forget-site-permissions\n");
    EXPECT_EQ(refused.stdout_text(), "");

    first.close();
    EXPECT_EQ(first.wait_exit(), 0) << first.stderr_text();
    auto& forget = start(corvana, forget_answers);
    EXPECT_EQ(forget.wait_exit(), 0) << forget.stderr_text();
}

// On Wayland the page tells whether it is shown: the test sees no other client's
// window there. The tray's Hide hides the window on Wayland.
TEST_F(SingleInstance, OnWaylandASecondStartShowsTheHiddenWindow)
{
    server.route("/", [](Request const&) { return Response::redirect("/visibility.html"); });
    auto const wait_visibility = [&](std::string const& expected) {
        auto const value = "\"" + expected + "\"";
        while (server.wait_report("visibility", 10s) != value) { }
    };
    RunOptions const wayland { .display = DisplayServer::Wayland };
    start(corvana, wayland);
    wait_visibility("visible");
    TrayClient tray(watcher.wait_item());
    tray.click(tray.entry("Hide").id);
    wait_visibility("hidden");

    start_again(corvana, wayland);
    wait_visibility("visible");
    expect_loaded_once();
}

}
}
