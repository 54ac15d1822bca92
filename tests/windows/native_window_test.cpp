/*
 * Opens real NativeWindow instances and checks them both through the Window interface and directly
 * through Win32 calls. The tests cover physical size and position scaled from logical options, the
 * monitor list, minimize, hide and show, maximize and full screen, frame removal, focus, closing,
 * and a window-state round trip through the state codec. Every window reports to a Recorder
 * listener that logs each WindowEvent, counts focus calls and can refuse a close. Per-monitor DPI
 * awareness is set before any window exists, so expected sizes are logical values multiplied by
 * the window's scale.
 */
#include "app/window_state.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/native_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// Real windows of wine's window system, read back through the Window interface.
namespace quarn::win32 {
namespace {

// Answers true only for a close request while keep_open is set, and that answer keeps the window
// open.
struct Recorder final : NativeWindowListener {
    bool window_event(NativeWindow&, WindowEvent event) override
    {
        events.push_back(event);
        // Lets a test end a running message loop once destruction arrives.
        if (event == WindowEvent::Destroyed && on_destroyed)
            on_destroyed();
        return event == WindowEvent::CloseRequested && keep_open;
    }
    void focused(NativeWindow&) override { ++focus_taken; }
    int count(WindowEvent wanted) const { return static_cast<int>(std::ranges::count(events, wanted)); }

    std::vector<WindowEvent> events;
    bool keep_open { false };
    int focus_taken { 0 };
    std::function<void()> on_destroyed;
};

// The title has a non-ASCII letter so the test can check that it reaches the system title intact.
// Width and height are logical pixels.
WindowOptions options(double width = 640, double height = 480)
{
    WindowOptions options;
    options.label = "main";
    options.title = "Fenêtre";
    options.inner_width = width;
    options.inner_height = height;
    return options;
}

// Records a failure and returns null when creation fails, so callers follow with ASSERT_TRUE.
std::unique_ptr<NativeWindow> open(Recorder& recorder, WindowOptions const& with = options())
{
    auto window = NativeWindow::create(with, PageAccess({}, with.label), recorder);
    EXPECT_TRUE(window.ok()) << (window.ok() ? "" : window.error());
    return window.ok() ? std::move(*window) : nullptr;
}

// Turns a logical size into the physical size the window should report, rounding each side with
// lround. A window with no scale counts at 1. At scale 1.5, 301 becomes 451.5 and rounds to 452.
PhysicalSize scaled(Window const& window, double width, double height)
{
    double const scale = window.scale_factor().value_or(1);
    return { static_cast<std::uint32_t>(std::lround(width * scale)),
        static_cast<std::uint32_t>(std::lround(height * scale)) };
}

// The frame the window returns to when it is restored.
RECT normal_placement(NativeWindow const& window)
{
    WINDOWPLACEMENT placement {};
    // GetWindowPlacement needs length set to the structure's size before the call.
    placement.length = sizeof placement;
    GetWindowPlacement(window.handle(), &placement);
    return placement.rcNormalPosition;
}

class NativeWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before the suite's first window, so sizes and positions are read in each
        // monitor's physical pixels.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }
    // gtest builds a new fixture per test, so each test starts with an empty Recorder.
    Recorder recorder;
};

TEST_F(NativeWindowTest, OpensHiddenAtItsLogicalSizeAndMovesWhereItIsTold)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->label(), "main");
    EXPECT_FALSE(window->is_visible());
    ASSERT_TRUE(window->scale_factor());
    EXPECT_EQ(window->inner_size(), scaled(*window, 640, 480));
    EXPECT_TRUE(window->is_decorated());
    EXPECT_FALSE(window->is_maximized());
    EXPECT_FALSE(window->is_fullscreen());
    wchar_t title[32] {};
    GetWindowTextW(window->handle(), title, 32);
    EXPECT_STREQ(title, L"Fen\u00eatre");

    // The position is expected exactly, with at least one Moved event, and a later resize must not
    // move the window.
    window->set_outer_position({ 130, 90 });
    EXPECT_EQ(window->outer_position(), (PhysicalPosition { 130, 90 }));
    EXPECT_GE(recorder.count(WindowEvent::Moved), 1);
    // The fractional logical size is expected to round to 500 by 301 before scaling.
    window->set_inner_size({ 500.4, 300.6 });
    EXPECT_EQ(window->inner_size(), scaled(*window, 500, 301));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition { 130, 90 }));

    ASSERT_TRUE(window->show().ok());
    EXPECT_TRUE(window->is_visible());
    EXPECT_EQ(window->inner_size(), scaled(*window, 500, 301));
}

TEST_F(NativeWindowTest, ReportsTheMonitorsOfTheDesktop)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    auto const monitors = window->monitors();
    ASSERT_FALSE(monitors.empty());
    bool primary = false;
    for (auto const& monitor : monitors) {
        EXPECT_GT(monitor.size.width, 0u);
        EXPECT_GT(monitor.scale_factor, 0);
        // One monitor must sit at the origin with the size the system reports for its primary
        // screen.
        primary = primary
            || (monitor.position == PhysicalPosition {}
                && monitor.size.width == static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN))
                && monitor.size.height == static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
    }
    EXPECT_TRUE(primary);
}

// Minimized, the window keeps the size and place it comes back to; hidden while
// minimized, it comes back minimized, unless it was unminimized meanwhile (the tray's
// Show does that).
TEST_F(NativeWindowTest, AWindowHiddenWhileMinimizedComesBackAsAsked)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    window->set_outer_position({ 60, 70 });
    ASSERT_TRUE(window->show().ok());
    window->minimize();
    EXPECT_TRUE(IsIconic(window->handle()));
    EXPECT_TRUE(window->is_visible());
    EXPECT_EQ(window->inner_size(), scaled(*window, 640, 480));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition { 60, 70 }));

    window->hide();
    EXPECT_FALSE(window->is_visible());
    ASSERT_TRUE(window->show().ok());
    EXPECT_TRUE(IsIconic(window->handle()));

    window->hide();
    // Unminimizing while hidden keeps the window hidden. The next show brings it back normal, with
    // its place and size unchanged.
    window->unminimize();
    EXPECT_FALSE(window->is_visible());
    ASSERT_TRUE(window->show().ok());
    EXPECT_TRUE(window->is_visible());
    EXPECT_FALSE(IsIconic(window->handle()));
    EXPECT_EQ(window->outer_position(), (PhysicalPosition { 60, 70 }));
    EXPECT_EQ(window->inner_size(), scaled(*window, 640, 480));
}

TEST_F(NativeWindowTest, MaximizesAndGoesFullScreenOverItsMonitorAndBack)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    window->set_outer_position({ 40, 50 });
    ASSERT_TRUE(window->show().ok());
    window->maximize();
    EXPECT_TRUE(window->is_maximized());

    window->set_fullscreen(true, FullScreenCause::Page);
    EXPECT_TRUE(window->is_fullscreen());
    // The first listed monitor is taken to be the one the window is on.
    auto const monitor = window->monitors().front();
    EXPECT_EQ(window->outer_position(), monitor.position);
    EXPECT_EQ(window->inner_size(), monitor.size);

    // Leaving full screen returns to the maximized state. The normal placement still holds the
    // (40, 50) set before the maximize.
    window->set_fullscreen(false, FullScreenCause::Page);
    EXPECT_FALSE(window->is_fullscreen());
    EXPECT_TRUE(window->is_maximized());
    EXPECT_TRUE(window->is_decorated());
    RECT const normal = normal_placement(*window);
    EXPECT_EQ(normal.left, 40);
    EXPECT_EQ(normal.top, 50);
}

// A hidden window takes its states while hidden and shows them when it is shown.
TEST_F(NativeWindowTest, AHiddenWindowShowsTheStatesItWasGiven)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    window->maximize();
    EXPECT_FALSE(window->is_visible());
    EXPECT_TRUE(window->is_maximized());
    ASSERT_TRUE(window->show().ok());
    EXPECT_TRUE(IsZoomed(window->handle()));

    auto second = open(recorder);
    ASSERT_TRUE(second);
    // Full screen set while hidden is applied at show and fills the first monitor.
    second->set_fullscreen(true, FullScreenCause::Page);
    EXPECT_FALSE(second->is_visible());
    ASSERT_TRUE(second->show().ok());
    EXPECT_TRUE(second->is_fullscreen());
    EXPECT_EQ(second->inner_size(), second->monitors().front().size);
}

TEST_F(NativeWindowTest, LosingTheFrameKeepsTheClientArea)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->show().ok());
    POINT before {};
    // The client area's screen origin is read before and after the frame goes, and it must not
    // move.
    ClientToScreen(window->handle(), &before);
    window->set_decorated(false);
    EXPECT_FALSE(window->is_decorated());
    EXPECT_EQ(window->inner_size(), scaled(*window, 640, 480));
    POINT after {};
    ClientToScreen(window->handle(), &after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    // Without a frame the client area starts at the window's corner.
    EXPECT_EQ(window->outer_position(), (PhysicalPosition { after.x, after.y }));
    window->set_decorated(true);
    EXPECT_TRUE(window->is_decorated());
    EXPECT_EQ(window->inner_size(), scaled(*window, 640, 480));
}

// The content hears of the keyboard focus; a minimized window stays minimized when
// it is asked to take it.
TEST_F(NativeWindowTest, TheFocusReachesTheContentAndLeavesAMinimizedWindowAlone)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->show().ok());
    window->focus();
    // SetFocus gives the window the keyboard focus directly. The focused callback must have run at
    // least once.
    SetFocus(window->handle());
    EXPECT_GE(recorder.focus_taken, 1);

    window->minimize();
    window->focus();
    EXPECT_TRUE(IsIconic(window->handle()));
}

TEST_F(NativeWindowTest, ACloseRequestIsTheListenersToRefuse)
{
    auto window = open(recorder);
    ASSERT_TRUE(window);
    // The first WM_CLOSE is refused by the listener. The second destroys the window, after which
    // show fails.
    recorder.keep_open = true;
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(recorder.count(WindowEvent::CloseRequested), 1);
    EXPECT_FALSE(window->destroyed());

    recorder.keep_open = false;
    SendMessageW(window->handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(recorder.count(WindowEvent::CloseRequested), 2);
    EXPECT_TRUE(window->destroyed());
    EXPECT_EQ(recorder.count(WindowEvent::Destroyed), 1);
    EXPECT_FALSE(window->show().ok());
}

// close() destroys the window at the next turn of the message loop, not at once.
TEST_F(NativeWindowTest, CloseDestroysTheWindowOnTheNextTurnOfTheLoop)
{
    auto loop = MessageLoop::create();
    ASSERT_TRUE(loop.ok());
    auto window = open(recorder);
    ASSERT_TRUE(window);
    // Quitting on Destroyed means run returns only after the deferred destruction.
    recorder.on_destroyed = [&] { (*loop)->quit(); };
    window->close();
    EXPECT_FALSE(window->destroyed());
    (*loop)->run();
    EXPECT_TRUE(window->destroyed());
    EXPECT_EQ(recorder.count(WindowEvent::Destroyed), 1);
    // close destroys the window without a close request, so the listener is never asked.
    EXPECT_EQ(recorder.count(WindowEvent::CloseRequested), 0);
}

// What the window-state store does across two runs: record the first window, write
// the record down, read it back and apply it to a new window.
TEST_F(NativeWindowTest, WindowStateSurvivesARoundTripThroughTheStateFile)
{
    WindowStates states;
    {
        Recorder first_events;
        auto first = open(first_events);
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->show().ok());
        first->set_inner_size({ 720, 400 });
        first->set_outer_position({ 210, 160 });
        // Taken while the window is normal, the snapshot holds 720 by 400 at (210, 160).
        WindowSnapshot snapshot = snapshot_of(*first, WindowAspects::all());
        bool place_is_normal = true;
        first->maximize();
        // The maximized place is reported as a single move, so (210, 160) goes into previous. The
        // refresh then sets maximized but keeps the normal size.
        record_move(snapshot, first->outer_position(), first->is_maximized(), place_is_normal);
        refresh_window_snapshot(*first, snapshot, WindowAspects::all());
        EXPECT_TRUE(snapshot.maximized);
        EXPECT_EQ(snapshot.previous_x, 210);
        EXPECT_EQ(snapshot.previous_y, 160);
        states["main"] = snapshot;
    }
    auto decoded = decode_window_states(encode_window_states(states));
    ASSERT_TRUE(decoded.ok());

    auto second = open(recorder);
    ASSERT_TRUE(second);
    // The decoded record is visible, so apply answers true. It is maximized, so the window is
    // placed at its previous position, which becomes the normal placement.
    bool const show = apply_window_snapshot(*second, decoded->at("main"), WindowAspects::all());
    EXPECT_TRUE(show);
    ASSERT_TRUE(second->show().ok());
    EXPECT_TRUE(second->is_maximized());
    RECT const normal = normal_placement(*second);
    EXPECT_EQ(normal.left, 210);
    EXPECT_EQ(normal.top, 160);
    // Restoring through the system brings back the recorded place and size.
    ShowWindow(second->handle(), SW_RESTORE);
    EXPECT_EQ(second->outer_position(), (PhysicalPosition { 210, 160 }));
    EXPECT_EQ(second->inner_size(), scaled(*second, 720, 400));
}

}
}
