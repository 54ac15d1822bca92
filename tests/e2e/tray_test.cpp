// The tray icon as a panel sees it over D-Bus: its image, its menu, and what each
// entry does to the window and to the program.
#include "desktop_support.h"
#include "harness/files.h"
#include "status_notifier.h"

#include <gmock/gmock.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
TestProgram const corvana_tray_off = E2E_TEST_PROGRAM(CORVANA_E2E_TRAY_OFF);
TestProgram const corvana_shortcut = E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT);

// The panel is there before the program starts, as on a desktop.
class Tray : public Session {
protected:
    StatusNotifierWatcher watcher;

    void wait_shown(XWindow const& window, Shown expected)
    {
        wait_until([&] { return shown(window) == expected; }, std::string("the window ") + name_of(expected));
    }

    // The state stays as it is for a while after a request that should not change it.
    void expect_still(XWindow const& window, Shown expected)
    {
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(name_of(shown(window)), std::string(name_of(expected)));
    }
};

TEST_F(Tray, OffersShowHideAndQuitWithTheTrayImage)
{
    auto& run = start(corvana);
    run.window();
    TrayClient tray(watcher.wait_item());

    auto const menu = tray.menu();
    EXPECT_THAT(menu,
        ElementsAre(Field(&MenuEntry::label, "Show"), Field(&MenuEntry::label, "Hide"),
            Field(&MenuEntry::label, "Quit")));
    for (auto const& entry : menu) {
        EXPECT_TRUE(entry.enabled) << entry.label;
        EXPECT_TRUE(entry.visible) << entry.label;
        EXPECT_EQ(entry.type, "") << entry.label;
        EXPECT_EQ(entry.toggle_type, "") << entry.label;
    }

    // The build tree has no installed icons: the image comes from the program itself.
    fs::path const icon = tray.item_property("IconName");
    ASSERT_TRUE(icon.is_absolute()) << icon;
    auto const configured = corvana.shell_config.parent_path()
        / Json::read_file(corvana.shell_config)["shell"]["tray_icon"].string();
    EXPECT_EQ(read_file(icon), read_file(configured));
}

TEST_F(Tray, HideMinimizesAndShowRestores)
{
    auto& run = start(corvana);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());

    for (int round = 0; round < 2; ++round) {
        tray.click(tray.entry("Hide").id);
        wait_shown(window, Shown::Minimized);
        tray.click(tray.entry("Show").id);
        wait_shown(window, Shown::Normal);
    }
    // Show on a window that is shown changes nothing.
    tray.click(tray.entry("Show").id);
    expect_still(window, Shown::Normal);
}

// A Wayland client can't bring its minimized window back, so there Hide hides the
// window and Show shows it. The page itself tells whether it is shown: Wayland gives
// the test no view of another client's window.
TEST_F(Tray, OnWaylandHideHidesAndShowShows)
{
    server.route("/", [](Request const&) { return Response::redirect("/visibility.html"); });
    auto const wait_visibility = [&](std::string const& expected) {
        auto const value = "\"" + expected + "\"";
        while (server.wait_report("visibility", 10s) != value) { }
    };
    start(corvana, { .display = DisplayServer::Wayland });
    wait_visibility("visible");
    TrayClient tray(watcher.wait_item());

    for (int round = 0; round < 2; ++round) {
        tray.click(tray.entry("Hide").id);
        wait_visibility("hidden");
        tray.click(tray.entry("Show").id);
        wait_visibility("visible");
    }
}

// A start at login (--hidden) shows no window: the page loads hidden, the tray comes,
// and its Show brings the window.
TEST_F(Tray, AHiddenStartShowsNoWindowUntilTheTraysShow)
{
    server.route("/", [](Request const&) { return Response::redirect("/visibility.html"); });
    auto& run = start(corvana, { .arguments = { "--hidden" } });
    EXPECT_EQ(server.wait_report("visibility"), "\"hidden\"");
    TrayClient tray(watcher.wait_item());
    for (int look = 0; look < 10; ++look) {
        ASSERT_FALSE(visible_window_of(run.pid())) << "the window showed";
        std::this_thread::sleep_for(100ms);
    }

    tray.click(tray.entry("Show").id);
    EXPECT_EQ(server.wait_report("visibility"), "\"visible\"");
    wait_shown(run.window(), Shown::Normal);
    run.close();
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.stderr_text(), "");
}

// On Wayland too the page loads hidden and shows at the tray's Show.
TEST_F(Tray, OnWaylandAHiddenStartShowsAtTheTraysShow)
{
    server.route("/", [](Request const&) { return Response::redirect("/visibility.html"); });
    start(corvana, { .display = DisplayServer::Wayland, .arguments = { "--hidden" } });
    EXPECT_EQ(server.wait_report("visibility"), "\"hidden\"");
    TrayClient tray(watcher.wait_item());
    tray.click(tray.entry("Show").id);
    EXPECT_EQ(server.wait_report("visibility"), "\"visible\"");
}

// A hidden start quit from the tray before it was ever shown leaves the window state
// as the last shown run left it: the next start shows the window there as usual.
TEST_F(Tray, AHiddenStartLeavesTheSavedWindowStateAsItWas)
{
    Geometry const left_at { 100, 50, 1000, 700 };
    auto& first = start(corvana);
    move_and_resize(first.window(), left_at);
    first.close();
    ASSERT_EQ(first.wait_exit(), 0);
    auto const saved = read_file(state_file(sandbox));
    auto const earlier = watcher.items().size();

    auto& hidden = start(corvana, { .arguments = { "--hidden" } });
    TrayClient tray(watcher.wait_item_after(earlier));
    tray.click(tray.entry("Quit").id, TrayClient::Answer::MayNotCome);
    ASSERT_EQ(hidden.wait_exit(10s), 0);
    EXPECT_EQ(read_file(state_file(sandbox)), saved);

    auto& next = start(corvana);
    EXPECT_EQ(frame_geometry(next.window()), left_at);
}

// Without the tray nothing could bring a hidden window: --hidden shows it as usual.
TEST_F(Tray, WithTheTrayOffAHiddenStartShowsTheWindow)
{
    server.route("/", [](Request const&) { return Response::redirect("/visibility.html"); });
    auto& run = start(corvana_tray_off, { .arguments = { "--hidden" } });
    wait_shown(run.window(), Shown::Normal);
    while (server.wait_report("visibility", 10s) != "\"visible\"") { }
    run.close();
    EXPECT_EQ(run.wait_exit(), 0);
}

// The token a panel hands over before a click lets Show raise the window and give it
// the focus (on Wayland nothing else can); without one, Show leaves a shown window
// where it is.
TEST_F(Tray, ShowWithThePanelsTokenRaisesTheWindow)
{
    auto& run = start(corvana);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());
    XConnection other;
    auto const other_window = other.open_window();
    wait_until([&] { return active_window_id() == other_window; }, "the other window in front");

    tray.click(tray.entry("Show").id);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(active_window_id(), other_window);

    tray.provide_activation_token("panel-token");
    tray.click(tray.entry("Show").id);
    wait_until([&] { return active_window_id() == window.id(); }, "the focus on the window");
}

TEST_F(Tray, ShowBringsBackAWindowThatTheShortcutHid)
{
    auto& run = start(corvana_shortcut);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());

    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Hidden);
    tray.click(tray.entry("Show").id);
    wait_shown(window, Shown::Normal);

    // Hidden while minimized, it comes back restored too.
    tray.click(tray.entry("Hide").id);
    wait_shown(window, Shown::Minimized);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Hidden);
    tray.click(tray.entry("Show").id);
    wait_shown(window, Shown::Normal);
}

// A minimized window counts as shown: the shortcut hides it, and the next press
// brings it back as it was, minimized, without the focus. Once the user has
// restored it, it comes back restored.
TEST_F(Tray, TheShortcutHidesAMinimizedWindowAndBringsItBackMinimized)
{
    auto& run = start(corvana_shortcut);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());

    tray.click(tray.entry("Hide").id);
    wait_shown(window, Shown::Minimized);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Hidden);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Minimized);
    EXPECT_NE(active_window_id(), window.id());

    checked_output({ "xdotool", "windowactivate", "--sync", window.id() });
    wait_shown(window, Shown::Normal);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Hidden);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Normal);
    wait_until([&] { return active_window_id() == window.id(); }, "the focus on the window");
}

TEST_F(Tray, QuitSavesTheStateOnceAndEndsAtOnceWhileDownloadsRun)
{
    serve_two_slow_downloads(server);
    auto const folder = state_file(sandbox).parent_path();
    fs::create_directories(folder);
    FileWrites writes(folder, ".window-state");

    auto& run = start(corvana);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());
    server.wait_request("/slow.bin");
    server.wait_request("/slow-attachment.bin");
    // The program's temporary file for each, and the web view's own beside its one.
    wait_until([&] { return std::distance(fs::directory_iterator(sandbox.downloads()), {}) == 3; },
        "the downloads' temporary files");
    change_state(window, "add,maximized_vert,maximized_horz");
    wait_until([&] { return net_wm_state(window).contains("MAXIMIZED_HORZ"); }, "the maximize");

    auto const quit_at = std::chrono::steady_clock::now();
    tray.click(tray.entry("Quit").id, TrayClient::Answer::MayNotCome);
    EXPECT_EQ(run.wait_exit(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - quit_at, 5s);

    EXPECT_TRUE(Json::read_file(state_file(sandbox))["windows"]["quarn"]["maximized"].boolean());
    EXPECT_EQ(writes.count(), 1);
    std::vector<std::string> left;
    for (auto const& entry : fs::directory_iterator(sandbox.downloads()))
        left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, IsEmpty()) << "the abandoned download left files behind";
}

TEST_F(Tray, WithTheTrayOffNoItemRegistersAndClosingEndsTheProgram)
{
    auto& run = start(corvana_tray_off);
    run.window();
    server.wait_report("page");
    // The program with the tray registers its item by the time its page has loaded;
    // give this one as long again.
    std::this_thread::sleep_for(2s);
    EXPECT_THAT(watcher.items(), IsEmpty());
    run.close();
    EXPECT_EQ(run.wait_exit(), 0);
}

// Normal use prints nothing on standard error: a start with the tray, a page that
// loads, Hide and Show through the tray, and a close.
TEST_F(Tray, NormalUsePrintsNothing)
{
    auto& run = start(corvana);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());
    (void)server.wait_report("page");
    tray.click(tray.entry("Hide").id);
    wait_shown(window, Shown::Minimized);
    tray.click(tray.entry("Show").id);
    wait_shown(window, Shown::Normal);
    run.close();
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.stderr_text(), "");
}

}
}
