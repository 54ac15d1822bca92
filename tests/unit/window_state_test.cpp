/*
 * Checks the window-state helpers against fixed numbers: whether a saved frame counts as on a
 * monitor, which position a record restores to, which aspects are saved, how a snapshot is applied
 * to, taken from and refreshed from a FakeWindow, how moves fill in the previous place, and how
 * the JSON codec writes, reads and refuses whole documents. Records come from saved(width, height,
 * x, y), so each expectation traces back to the numbers passed in.
 */
#include "app/window_state.h"
#include "fake_application.h"
#include "window_state_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarn {

namespace {

using testing::FakeApplication;
using testing::FakeWindow;
using testing::saved;

// Builds a MonitorArea from a physical origin, a physical size and a scale factor that defaults to
// 1.
MonitorArea monitor(
    std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, double scale = 1.0)
{
    return { { x, y }, { width, height }, scale };
}

// One case for saved_frame_on: a record, a monitor, the expected answer, and a name that becomes
// the test's suffix.
struct OnMonitor {
    char const* name;
    WindowSnapshot window;
    MonitorArea monitor;
    bool on;
};

// A frame saved at (x, y) with width 1000 spans x to x + 1000. At (-900, -600) it ends at (100,
// 100), so only its bottom-right corner is on the monitor. At (-1000, 100) its right edge is x =
// 0, which still counts. At (1920, 0) its left edge sits on the monitor's right edge, which does
// not. At (-100, -100) a 4000 by 3000 frame covers the monitor, but none of its corners lie on it.
OnMonitor const on_monitor[] = {
    { "inside", saved(1000, 700, 100, 50), monitor(0, 0, 1920, 1080), true },
    { "far_away", saved(1000, 700, 3000, 3000), monitor(0, 0, 1920, 1080), false },
    { "only_bottom_right_corner", saved(1000, 700, -900, -600), monitor(0, 0, 1920, 1080), true },
    { "only_top_right_corner", saved(1000, 700, -900, 1000), monitor(0, 0, 1920, 1080), true },
    // The right and bottom edges of a monitor are the next monitor's.
    { "left_edge_on_right_edge", saved(1000, 700, 1920, 0), monitor(0, 0, 1920, 1080), false },
    { "right_edge_on_left_edge", saved(1000, 700, -1000, 100), monitor(0, 0, 1920, 1080), true },
    { "spans_the_monitor_corners_outside", saved(4000, 3000, -100, -100), monitor(0, 0, 1920, 1080), false },
    // On a monitor at scale 2 the frame is twice as large in device pixels.
    { "reaches_in_at_scale_2", saved(500, 300, 1000, 100), monitor(1920, 0, 3840, 2160, 2.0), true },
    { "falls_short_at_scale_1", saved(500, 300, 1000, 100), monitor(1920, 0, 3840, 2160, 1.0), false },
    // 919.6 rounds to 920 logical pixels before scaling: 1380 at 1.5 reaches 2380.
    { "rounded_then_scaled", saved(919.6, 10, 1000, 100), monitor(2380, 0, 100, 200, 1.5), true },
    { "rounded_then_scaled_short", saved(919.4, 10, 1000, 100), monitor(2380, 0, 100, 200, 1.5), false },
};

class SavedFrameOn : public ::testing::TestWithParam<OnMonitor> { };

TEST_P(SavedFrameOn, NeedsACornerOnTheMonitor)
{
    // At scale 2 the 500-wide frame at x = 1000 is 1000 device pixels wide, so its right corners
    // reach 2000, past the monitor's left edge at 1920; at scale 1 they stop at 1500. For the last
    // case, 919.4 rounds to 919, and 919 × 1.5 = 1378.5 leaves the corners short of 2380.
    EXPECT_EQ(saved_frame_on(GetParam().window, GetParam().monitor), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(WindowState, SavedFrameOn, ::testing::ValuesIn(on_monitor),
    [](auto const& info) { return std::string(info.param.name); });

// Two 1920 by 1080 monitors side by side cover x from 0 to 3840. A record that is not maximized
// restores to its own x and y. A maximized one restores to previous_x and previous_y.
TEST(WindowState, RestoredPositionIsTheOneBeforeMaximizingAndNoneOffEveryMonitor)
{
    MonitorArea const monitors[] = { monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080) };
    auto window = saved(1000, 700, 2000, 50);
    window.previous_x = 150;
    window.previous_y = 60;
    EXPECT_EQ(restored_position(window, monitors), (PhysicalPosition { 2000, 50 }));
    window.maximized = true;
    EXPECT_EQ(restored_position(window, monitors), (PhysicalPosition { 150, 60 }));
    // Whether the previous position is on a monitor does not matter: the frame is.
    window.x = 5000;
    // With x = 5000 the frame spans 5000 to 6000, past both monitors, so no position is given.
    EXPECT_EQ(restored_position(window, monitors), std::nullopt);
}

// With compositor_session every aspect but Position is saved. With an empty argument all six are
// saved.
TEST(WindowState, EveryAspectIsSavedButThePositionWhereTheCompositorPlacesWindows)
{
    auto const aspects = saved_window_aspects(compositor_session);
    for (auto aspect : { WindowAspect::Size, WindowAspect::Maximized, WindowAspect::Visible,
             WindowAspect::Decorations, WindowAspect::FullScreen }) {
        EXPECT_TRUE(aspects.has(aspect)) << static_cast<int>(aspect);
        EXPECT_TRUE(saved_window_aspects({}).has(aspect)) << static_cast<int>(aspect);
    }
    EXPECT_FALSE(aspects.has(WindowAspect::Position));
    EXPECT_TRUE(saved_window_aspects({}).has(WindowAspect::Position));
}

// The record is maximized, so the window is placed at the previous position (30, 40), not at (100,
// 50). The call answers false because the record is not visible.
TEST(WindowState, ApplyingARecordSetsEveryAspectAndTellsWhetherToShow)
{
    FakeWindow window({});
    auto record = saved(1000, 700, 100, 50);
    record.previous_x = 30;
    record.previous_y = 40;
    record.maximized = true;
    record.decorated = false;
    record.full_screen = true;
    record.visible = false;
    window.fullscreen = false;

    EXPECT_FALSE(apply_window_snapshot(window, record, WindowAspects::all()));
    EXPECT_FALSE(window.decorated);
    ASSERT_TRUE(window.size_set);
    EXPECT_EQ(window.size_set->width, 1000);
    EXPECT_EQ(window.size_set->height, 700);
    EXPECT_EQ(window.placed, (PhysicalPosition { 30, 40 }));
    EXPECT_TRUE(window.maximized);
    EXPECT_TRUE(window.fullscreen);
    // The window opens so: Escape is not to take it out.
    EXPECT_EQ(window.fullscreen_cause, FullScreenCause::Opening);
}

TEST(WindowState, ApplyingLeavesOutTheAspectsNotAsked)
{
    FakeWindow window({});
    auto record = saved(1000, 700, 100, 50);
    record.maximized = true;
    record.decorated = false;
    record.full_screen = true;
    record.visible = false;

    // Only Size is asked, so the call answers true despite the hidden record, and no other field
    // of the fake window changes.
    EXPECT_TRUE(apply_window_snapshot(window, record, { WindowAspect::Size }));
    EXPECT_TRUE(window.size_set);
    EXPECT_FALSE(window.placed);
    EXPECT_TRUE(window.decorated);
    EXPECT_FALSE(window.maximized);
    EXPECT_FALSE(window.fullscreen);
}

// The frame saved at x = -5000 ends at -4000, left of the only monitor, which starts at 0.
TEST(WindowState, ASavedPositionOffEveryMonitorIsLeftToTheSystem)
{
    FakeWindow window({});
    window.attached_monitors = { monitor(0, 0, 1920, 1080) };
    apply_window_snapshot(window, saved(1000, 700, -5000, 50), WindowAspects::all());
    EXPECT_FALSE(window.placed);
    EXPECT_TRUE(window.size_set) << "the size is kept though the place is not";
}

// The 2400 by 1560 client area at scale 2 is recorded as 1200 by 780. x and y keep the device
// coordinates unscaled.
TEST(WindowState, ASnapshotMeasuresTheClientAreaInLogicalPixels)
{
    FakeWindow window({});
    window.size = { 2400, 1560 };
    window.scale = 2.0;
    window.position = { -20, 30 };
    window.visible = true;
    window.fullscreen = true;
    window.decorated = false;
    auto snapshot = snapshot_of(window, WindowAspects::all());
    EXPECT_EQ(snapshot.width, 1200);
    EXPECT_EQ(snapshot.height, 780);
    EXPECT_EQ(snapshot.x, -20);
    EXPECT_EQ(snapshot.y, 30);
    EXPECT_TRUE(snapshot.full_screen);
    EXPECT_FALSE(snapshot.decorated);

    window.scale = std::nullopt;
    EXPECT_EQ(snapshot_of(window, WindowAspects::all()).width, 2400)
        << "a window on no monitor counts at scale 1";
}

// While the window is maximized, refresh updates the maximized and visible flags but keeps the
// record's width and x. The 1920 by 1080 maximized frame therefore never replaces the size and
// place to restore.
TEST(WindowState, RefreshKeepsSizeAndPlaceOfAMaximizedWindow)
{
    FakeWindow window({});
    auto record = saved(1000, 700, 100, 50);
    record.previous_x = 7;
    window.size = { 1920, 1080 };
    window.position = { 0, 0 };
    window.maximized = true;
    window.visible = false;

    refresh_window_snapshot(window, record, WindowAspects::all());
    EXPECT_TRUE(record.maximized);
    EXPECT_FALSE(record.visible);
    EXPECT_EQ(record.width, 1000);
    EXPECT_EQ(record.x, 100);

    // Once the window is normal, its size and position are copied in. previous_x stays 7 because
    // refresh leaves it to record_move.
    window.maximized = false;
    refresh_window_snapshot(window, record, WindowAspects::all());
    EXPECT_FALSE(record.maximized);
    EXPECT_EQ(record.width, 1920);
    EXPECT_EQ(record.height, 1080);
    EXPECT_EQ(record.x, 0);
    EXPECT_EQ(record.previous_x, 7) << "the move listener's field";

    // A zero width makes refresh skip the whole size: height stays 1080 rather than taking 500.
    window.size = { 0, 500 };
    refresh_window_snapshot(window, record, WindowAspects::all());
    EXPECT_EQ(record.height, 1080) << "an empty client area is not a size";
}

// A move reported as not maximized moves the current x and y into previous_x and previous_y before
// storing the new place: (100, 50) becomes previous, and 120 becomes x. The same place_is_normal
// flag goes to every call.
TEST(WindowState, AMoveKeepsTheLastNormalPlaceAsThePreviousOne)
{
    auto record = saved(1000, 700, 100, 50);
    bool place_is_normal = true;
    record_move(record, { 120, 60 }, false, place_is_normal);
    EXPECT_EQ((std::pair { record.previous_x, record.previous_y }), (std::pair { 100, 50 }));
    EXPECT_EQ(record.x, 120);

    // A maximize in steps, each reported as a move, and again the same place after a
    // resize: the place before the maximize stays.
    for (PhysicalPosition step :
        { PhysicalPosition { -1, -1 }, PhysicalPosition { 0, 0 }, PhysicalPosition { 0, 0 } })
        record_move(record, step, true, place_is_normal);
    // All three maximized steps update x and y, which end at (0, 0). previous stays (120, 60), the
    // last place the window had while normal.
    EXPECT_EQ((std::pair { record.x, record.y }), (std::pair { 0, 0 }));
    EXPECT_EQ((std::pair { record.previous_x, record.previous_y }), (std::pair { 120, 60 }));

    // Back to normal: the maximized place is the one before.
    record_move(record, { 120, 60 }, false, place_is_normal);
    EXPECT_EQ((std::pair { record.previous_x, record.previous_y }), (std::pair { 0, 0 }));
    EXPECT_EQ(record.x, 120);
}

// The odd label holds quotes, a backslash and a newline, which JSON strings must escape, plus a
// non-ASCII letter. x and y sit at the 32-bit limits and the sizes are small fractions, so any
// loss in the text form breaks the equality. An empty map must come back empty.
TEST(WindowStateCodec, ReadsBackWhatItWrites)
{
    WindowStates states;
    states["quarn"] = saved(1200, 780, 100, 50);
    auto& odd = states["\"quoted\" \\ label é\n"];
    odd = saved(
        0.5, 1e-3, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    odd.previous_x = -1;
    odd.maximized = true;
    odd.visible = false;
    odd.decorated = false;
    odd.full_screen = true;

    auto const text = encode_window_states(states);
    auto decoded = decode_window_states(text);
    ASSERT_TRUE(decoded) << decoded.error() << "\n" << text;
    EXPECT_EQ(*decoded, states);
    auto empty = decode_window_states(encode_window_states({}));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->empty());
}

// A complete valid record; each bad case below splices one value of it.
std::string const good_record
    = R"({"width": 1.0, "height": 2.0, "x": 3, "y": 4, "previous_x": 5, "previous_y": 6,)"
      R"( "maximized": false, "visible": true, "decorated": true, "full_screen": false})";

// Wraps a windows object in a top-level document. The default head names the accepted format and
// version 1.
std::string document(
    std::string const& windows, std::string const& head = R"("format": "quarn-window-state", "version": 1)")
{
    return "{" + head + R"(, "windows": )" + windows + "}";
}

struct BadDocument {
    char const* name;
    std::string text;
};

// Offset 10 is where width's 1.0 starts. 2147483648 is one past the largest 32-bit signed value.
// The first false is maximized's. truncated keeps only 60 characters. An unknown top-level member
// is refused, unlike an unknown record field.
BadDocument const bad_documents[] = {
    { "empty", "" },
    { "not_json", "[Desktop Entry]" },
    { "truncated", document(R"({"quarn": )" + good_record + "}").substr(0, 60) },
    { "trailing", document(R"({"quarn": )" + good_record + "}") + "x" },
    { "other_format", document("{}", R"("format": "window-state", "version": 1)") },
    { "newer_version", document("{}", R"("format": "quarn-window-state", "version": 2)") },
    { "no_version", document("{}", R"("format": "quarn-window-state")") },
    { "no_windows", R"({"format": "quarn-window-state", "version": 1})" },
    { "unknown_member", document("{}", R"("format": "quarn-window-state", "version": 1, "extra": 0)") },
    { "repeated_member", document("{}", R"("format": "quarn-window-state", "version": 1, "version": 1)") },
    { "repeated_label", document(R"({"quarn": )" + good_record + R"(, "quarn": )" + good_record + "}") },
    { "missing_field", document(R"({"quarn": {"width": 1.0}})") },
    { "negative_width", document(R"({"quarn": )" + std::string(good_record).replace(10, 3, "-1.0") + "}") },
    { "huge_height",
        document(
            R"({"quarn": )" + std::string(good_record).replace(good_record.find("2.0"), 3, "1e300") + "}") },
    { "x_beyond_32_bits",
        document(R"({"quarn": )" + std::string(good_record).replace(good_record.find("3,"), 1, "2147483648")
            + "}") },
    { "fractional_y",
        document(
            R"({"quarn": )" + std::string(good_record).replace(good_record.find("4,"), 1, "4.5") + "}") },
    { "string_flag",
        document(R"({"quarn": )" + std::string(good_record).replace(good_record.find("false"), 5, "\"false\"")
            + "}") },
};

class BadStateDocument : public ::testing::TestWithParam<BadDocument> { };

TEST_P(BadStateDocument, IsRefusedWhole)
{
    auto decoded = decode_window_states(GetParam().text);
    EXPECT_FALSE(decoded) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(WindowStateCodec, BadStateDocument, ::testing::ValuesIn(bad_documents),
    [](auto const& info) { return std::string(info.param.name); });

// The fields come in reverse order, width and height are written as integers, and the unknown
// field later holds nested values that must be skipped whole.
TEST(WindowStateCodec, TakesFieldsInAnyOrderAndSkipsUnknownOnes)
{
    auto decoded = decode_window_states(
        document(R"({"quarn": {"full_screen": true, "later": [1, {}], "decorated": false,)"
                 R"( "visible": false, "maximized": true, "previous_y": -6,)"
                 R"( "previous_x": -5, "y": -4, "x": -3, "height": 2, "width": 1}})"));
    ASSERT_TRUE(decoded) << decoded.error();
    // Fields in declaration order: width, height, x, y, previous_x, previous_y, maximized,
    // visible, decorated, full_screen.
    WindowSnapshot expected { 1, 2, -3, -4, -5, -6, true, false, false, true };
    EXPECT_EQ(decoded->at("quarn"), expected);
}

}
}
