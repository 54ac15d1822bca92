// The window reopens as the user left it: size, place, maximized, full screen, all
// through the state file in XDG_CONFIG_HOME, which a damaged or foreign file can't
// break and which keeps the records of other windows.
#include "desktop_support.h"
#include "harness/files.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
TestProgram const corvana_fullscreen = E2E_TEST_PROGRAM(CORVANA_E2E_FULLSCREEN);

// Creates the missing folders first, because a sandbox starts without the state folder and the
// tests plant files there before the program's first run; the text is written as given, so a
// truncated or foreign case lands exactly as its parameter defines it.
void write_text(fs::path const& path, std::string const& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Wraps already comma-joined records in the header a state file carries (format name, version 1, a
// windows object); an empty `records` gives an empty windows object.
std::string state_document(std::string const& records)
{
    return R"({"format": "quarn-window-state", "version": 1, "windows": {)" + records + "}}\n";
}

// Builds one window's entry keyed by `label`, with previous_x and previous_y copied from x and y
// and visible and decorated always true; for example record("quarn", 1000, 700, 100, 50) gives
// width 1000, height 700, x and previous_x 100, y and previous_y 50, maximized and full_screen
// false. The label is pasted between quotes without escaping, so a label holding quotes is written
// by hand, as the odd one below is.
std::string record(std::string const& label, int width, int height, int x, int y, bool maximized = false,
    bool full_screen = false)
{
    return "\"" + label + "\": {\"width\": " + std::to_string(width)
        + ", \"height\": " + std::to_string(height) + ", \"x\": " + std::to_string(x)
        + ", \"y\": " + std::to_string(y) + ", \"previous_x\": " + std::to_string(x)
        + ", \"previous_y\": " + std::to_string(y) + ", \"maximized\": " + (maximized ? "true" : "false")
        + ", \"visible\": true, \"decorated\": true, \"full_screen\": " + (full_screen ? "true" : "false")
        + "}";
}

class WindowState : public Session {
protected:
    // Rereads the state file on each call and returns the entry under `label`; the file exists
    // only once a run has ended, since the program writes it then.
    Json saved_record(std::string const& label = "quarn")
    {
        return Json::read_file(state_file(sandbox))["windows"][label];
    }

    // Closes the window and checks that the program ends well.
    void close(ProgramRun& run)
    {
        run.close();
        EXPECT_EQ(run.wait_exit(), 0);
    }

    // Only width and height are compared against this, as the size a run without a usable record
    // opens at; x and y are never read.
    Geometry const configured { 0, 0, 1200, 780 };
};

TEST_F(WindowState, FirstRunOpensAtTheConfiguredSizeFocusedAndClosingWritesTheFile)
{
    auto const folder = state_file(sandbox).parent_path();
    // The state folder must not exist yet, so this run has no record to read.
    ASSERT_FALSE(fs::exists(folder));

    auto& run = start(corvana);
    auto const& window = run.window();
    // Read at opening, to compare with the x and y that closing saves.
    auto const frame = frame_geometry(window);
    EXPECT_EQ(frame.width, configured.width);
    EXPECT_EQ(frame.height, configured.height);
    wait_until([&] { return active_window_id() == window.id(); }, "the focus on the new window");
    EXPECT_FALSE(fs::exists(folder)) << "the file is written when the program ends, not before";

    close(run);
    // Asserted, so that the reads below never parse a file that isn't there.
    ASSERT_TRUE(fs::is_regular_file(state_file(sandbox)));
    auto const saved = saved_record();
    EXPECT_EQ(saved["width"].number(), configured.width);
    EXPECT_EQ(saved["height"].number(), configured.height);
    EXPECT_EQ(saved["x"].number(), frame.x);
    EXPECT_EQ(saved["y"].number(), frame.y);
    EXPECT_FALSE(saved["maximized"].boolean());
    EXPECT_TRUE(saved["visible"].boolean());
    EXPECT_FALSE(saved["full_screen"].boolean());
    // Only the file itself: the temporary file it was written as is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(WindowState, ReopensWithTheSizeAndPlaceItWasClosedAtAndWritesTheFileOnce)
{
    Geometry const left_at { 100, 50, 1000, 700 };
    auto& first = start(corvana);
    // Changes both place and size, so the reopening below can show that both came from the record.
    move_and_resize(first.window(), left_at);
    close(first);
    auto const saved = saved_record();
    EXPECT_EQ(saved["width"].number(), 1000);
    EXPECT_EQ(saved["height"].number(), 700);
    EXPECT_EQ(saved["x"].number(), 100);
    EXPECT_EQ(saved["y"].number(), 50);

    // Set up only after the first run has closed, so only the second run's writes are counted:
    // reopening and closing must write the state file once.
    FileWrites writes(state_file(sandbox).parent_path(), ".window-state");
    auto& second = start(corvana);
    EXPECT_EQ(frame_geometry(second.window()), left_at);
    close(second);
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(WindowState, ClosedMaximizedReopensMaximizedAndUnmaximizesToItsEarlierPlace)
{
    Geometry const left_at { 100, 50, 1000, 700 };
    auto& first = start(corvana);
    auto const& window = first.window();
    move_and_resize(window, left_at);
    // Waiting for the window manager to report the maximize before closing makes the saved record
    // reflect it.
    change_state(window, "add,maximized_vert,maximized_horz");
    wait_until([&] { return net_wm_state(window).contains("MAXIMIZED_HORZ"); }, "the maximize");
    close(first);
    auto const saved = saved_record();
    EXPECT_TRUE(saved["maximized"].boolean());
    // previous_x and previous_y keep the place the window had before it was maximized, 100 and 50
    // here.
    EXPECT_EQ(saved["previous_x"].number(), 100);
    EXPECT_EQ(saved["previous_y"].number(), 50);
    // A resize alone updates no record, and a maximized window's size is not taken
    // at close: the size is the one recorded at the window's creation.
    EXPECT_EQ(saved["width"].number(), configured.width);

    auto& second = start(corvana);
    auto const& reopened = second.window();
    wait_until([&] { return net_wm_state(reopened).contains("MAXIMIZED_VERT"); }, "the maximized reopening");
    change_state(reopened, "remove,maximized_vert,maximized_horz");
    // The place comes from previous_x and previous_y, and the size is the configured one (see the
    // comment above on width): 100, 50, 1200, 780.
    Geometry const earlier_place { left_at.x, left_at.y, configured.width, configured.height };
    wait_until([&] { return frame_geometry(reopened) == earlier_place; }, "the return to 100,50");
}

// One direction of the conflict: `program` sets the app config's full screen, `saved_full_screen`
// the record's, and the two are opposite in both cases below; `name` becomes the test's suffix.
struct FullScreenCase {
    char const* name;
    TestProgram program;
    bool saved_full_screen;
};

class SavedFullScreen : public WindowState, public ::testing::WithParamInterface<FullScreenCase> { };

// What the record says wins over the app config's `fullscreen`, both ways.
TEST_P(SavedFullScreen, DecidesOverTheAppConfig)
{
    auto const& params = GetParam();
    write_text(state_file(sandbox),
        state_document(record("quarn", 1000, 700, 100, 50, false, params.saved_full_screen)));
    auto& run = start(params.program);
    auto const& window = run.window();
    if (params.saved_full_screen)
        wait_until([&] { return net_wm_state(window).contains("FULLSCREEN"); }, "full screen");
    else
        EXPECT_EQ(frame_geometry(window), (Geometry { 100, 50, 1000, 700 }));
    // The final state must match the record even when the config says the opposite, for example
    // config on and record off gives no full screen.
    EXPECT_EQ(net_wm_state(window).contains("FULLSCREEN"), params.saved_full_screen);
}

INSTANTIATE_TEST_SUITE_P(WindowState, SavedFullScreen,
    ::testing::Values(FullScreenCase { "saved_on_config_off", corvana, true },
        FullScreenCase { "saved_off_config_on", corvana_fullscreen, false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(WindowState, FullScreenIsSavedAtClose)
{
    auto& first = start(corvana);
    auto const& window = first.window();
    change_state(window, "add,fullscreen");
    wait_until([&] { return net_wm_state(window).contains("FULLSCREEN"); }, "full screen");
    close(first);
    EXPECT_TRUE(saved_record()["full_screen"].boolean());

    auto& second = start(corvana);
    auto const& reopened = second.window();
    // The plain program's config doesn't open in full screen, so this state can only come from the
    // record.
    wait_until([&] { return net_wm_state(reopened).contains("FULLSCREEN"); }, "full screen after reopening");
}

// A Wayland compositor places windows itself, and the position GTK reports there
// means nothing: the saved one stays for the next X11 session, while the size and
// the states are saved as on X11. The session ends the program as a logout does.
TEST_F(WindowState, OnWaylandTheSavedPositionStaysAndTheSizeIsSaved)
{
    write_text(state_file(sandbox), state_document(record("quarn", 1000, 700, 100, 50)));
    auto& run = start(corvana, { .display = DisplayServer::Wayland });
    // The size is read from the page's own report rather than from the window.
    auto const page = Json::parse(server.wait_report("page"));
    EXPECT_EQ(page["width"].number(), 1000);
    EXPECT_EQ(page["height"].number(), 700);

    // Exit status 0 after SIGTERM shows the program shut down normally and had the chance to write
    // its state.
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait_exit(), 0);
    auto const saved = saved_record();
    EXPECT_EQ(saved["x"].number(), 100);
    EXPECT_EQ(saved["y"].number(), 50);
    EXPECT_EQ(saved["previous_x"].number(), 100);
    EXPECT_EQ(saved["previous_y"].number(), 50);
    EXPECT_EQ(saved["width"].number(), 1000);
    EXPECT_EQ(saved["height"].number(), 700);
    EXPECT_FALSE(saved["maximized"].boolean());
    EXPECT_FALSE(saved["full_screen"].boolean());
}

// One unusable state file: `text` is planted as the file and `name` becomes the test's suffix.
struct UnusableFile {
    char const* name;
    std::string text;
    bool damaged; // unreadable, as opposed to a good file with nothing in it
};

class UnusableStateFile : public WindowState, public ::testing::WithParamInterface<UnusableFile> { };

// The window opens as on a first run, the next save writes a good file, and the
// unusable one is kept beside it rather than lost.
TEST_P(UnusableStateFile, LeavesTheConfiguredSizeAndIsKeptAside)
{
    auto const& params = GetParam();
    write_text(state_file(sandbox), params.text);

    auto& run = start(corvana);
    auto const frame = frame_geometry(run.window());
    EXPECT_EQ(frame.width, configured.width);
    EXPECT_EQ(frame.height, configured.height);
    // An x of 100 would mean a position was taken from the unusable text.
    EXPECT_NE(frame.x, 100) << "the position of a damaged record was applied";
    close(run);

    // After closing, the file holds a good record again, at the configured width.
    EXPECT_EQ(saved_record()["width"].number(), configured.width);
    // An unusable file is kept beside the state file under this name; for a damaged one its bytes
    // must match the planted text exactly.
    auto const aside = state_file(sandbox).parent_path() / ".window-state.damaged";
    if (params.damaged)
        EXPECT_EQ(read_file(aside), params.text);
    else
        EXPECT_FALSE(fs::exists(aside)) << "a readable file is not damaged";
}

// A good document; the truncated case keeps only its first half (integer division), which cuts it
// inside the JSON.
std::string const complete = state_document(record("quarn", 1000, 700, 100, 50));

// Four cases: text that isn't JSON at all, JSON with another format name, a cut document, and a
// readable record whose width and height are zero. The last opens at the configured size too, but
// is not moved aside, since it is readable.
INSTANTIATE_TEST_SUITE_P(WindowState, UnusableStateFile,
    ::testing::Values(UnusableFile { "truncated", complete.substr(0, complete.size() / 2), true },
        UnusableFile { "foreign", "[Desktop Entry]\nName=not ours\n", true },
        UnusableFile { "other_json", R"({"format": "something-else", "version": 1, "windows": {}})", true },
        UnusableFile { "all_default",
            state_document(R"("quarn": {"width": 0.0, "height": 0.0, "x": 0, "y": 0, "previous_x": 0,)"
                           R"( "previous_y": 0, "maximized": false, "visible": true, "decorated": true,)"
                           R"( "full_screen": false})"),
            false }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(WindowState, RecordsOfOtherWindowsAreWrittenBackUnchanged)
{
    // Values the program's own window would not produce (negative and far-off positions,
    // fractional sizes, the int32 extremes, escaped quotes and a non-ASCII label) check that other
    // records come back exactly as read.
    std::string const others = record("settings", 640, 480, -300, 2000, true) + ","
        + R"("\"odd\" label é": {"width": 1.5, "height": 2.25, "x": -2147483648, "y": 2147483647,)"
          R"( "previous_x": 7, "previous_y": -7, "maximized": false, "visible": false, "decorated": false,)"
          R"( "full_screen": true})";
    write_text(state_file(sandbox), state_document(record("quarn", 1000, 700, 100, 50) + "," + others));
    // The expected entries are parsed from a document holding only the other records, so the check
    // compares JSON values, not text, and spacing or key order in the rewritten file doesn't
    // matter.
    auto const before = Json::parse(state_document(others))["windows"];

    auto& run = start(corvana);
    // Shows the program found its own record among the others.
    EXPECT_EQ(frame_geometry(run.window()), (Geometry { 100, 50, 1000, 700 }));
    close(run);

    auto const after = Json::read_file(state_file(sandbox))["windows"];
    EXPECT_EQ(after["settings"], before["settings"]);
    EXPECT_EQ(after["\"odd\" label é"], before["\"odd\" label é"]);
}

}
}
