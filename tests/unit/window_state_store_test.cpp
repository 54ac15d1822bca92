#include "app/window_state.h"
#include "app/window_state_store.h"
#include "environment_fixture.h"
#include "fake_application.h"
#include "window_state_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::FakeApplication;
using testing::FakeWindow;
using testing::saved;
using testing::TemporaryFolder;

std::string read_text(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_text(fs::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> entries(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WindowStateStoreTest : public ::testing::Test {
protected:
    FakeWindow& new_window(std::string label = "quarn")
    {
        WindowOptions options;
        options.label = std::move(label);
        auto& window = static_cast<FakeWindow&>(*application.create_window(std::move(options)).value());
        window.size = { 1200, 780 };
        window.position = { 10, 20 };
        return window;
    }

    fs::path file() const { return folder.path() / "state" / ".window-state"; }

    TemporaryFolder folder;
    FakeApplication application;
};

TEST_F(WindowStateStoreTest, ANewWindowIsRecordedAsItIsAndShownFocused)
{
    WindowStateStore store(folder.path() / "state", WindowAspects::all());
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    // As it was before the store showed it.
    auto expected = saved(1200, 780, 10, 20);
    expected.visible = false;
    EXPECT_EQ(store.states().at("quarn"), expected);
}

TEST_F(WindowStateStoreTest, ASavedRecordIsAppliedAndAHiddenOneIsNotShown)
{
    WindowStates states;
    states["quarn"] = saved(1000, 700, 100, 50);
    states["quarn"].visible = false;
    fs::create_directories(file().parent_path());
    write_text(file(), encode_window_states(states));

    WindowStateStore store(file().parent_path(), WindowAspects::all());
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    EXPECT_EQ(window.placed, (PhysicalPosition { 100, 50 }));
    ASSERT_TRUE(window.size_set);
    EXPECT_EQ(window.size_set->width, 1000);
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.focused);
}

TEST_F(WindowStateStoreTest, ADefaultRecordLeavesTheWindowAsConfiguredAndHidden)
{
    fs::create_directories(file().parent_path());
    write_text(file(), encode_window_states({ { "quarn", WindowSnapshot {} } }));
    WindowStateStore store(file().parent_path(), WindowAspects::all());
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    EXPECT_FALSE(window.size_set);
    EXPECT_FALSE(window.placed);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(store.states().at("quarn"), WindowSnapshot {});
}

TEST_F(WindowStateStoreTest, MovesAndTheCloseRequestKeepTheRecordCurrent)
{
    WindowStateStore store(file().parent_path(), WindowAspects::all());
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);

    window.position = { 300, 200 };
    store.window_event(window, WindowEvent::Moved);
    window.position = { 0, 0 };
    window.size = { 1920, 1080 };
    window.maximized = true;
    store.window_event(window, WindowEvent::Moved);
    store.window_event(window, WindowEvent::CloseRequested);

    auto record = store.states().at("quarn");
    EXPECT_TRUE(record.maximized);
    EXPECT_EQ(record.previous_x, 300);
    EXPECT_EQ(record.previous_y, 200);
    EXPECT_EQ(record.width, 1200) << "the size before the maximize";
}

TEST_F(WindowStateStoreTest, PersistingRefreshesLiveWindowsAndWritesAFileTheNextStartReads)
{
    WindowStateStore store(file().parent_path(), WindowAspects::all());
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    window.position = { 40, 50 };
    window.size = { 800, 600 };

    ASSERT_TRUE(store.persist_window_states(application, WindowAspects::all()));
    EXPECT_EQ(entries(file().parent_path()), std::vector<std::string> { ".window-state" });
    WindowStateStore next(file().parent_path(), WindowAspects::all());
    EXPECT_EQ(next.states().at("quarn"), saved(800, 600, 40, 50));
}

// A window opened hidden stays hidden, and what the toolkit tells of a window that
// was never on screen replaces nothing: a start at login that the user quits from the
// tray leaves the next start where the user left the window. Once it has been shown,
// the record follows it again.
TEST_F(WindowStateStoreTest, AWindowOpenedHiddenKeepsItsSavedRecordUntilItIsShown)
{
    WindowStates states;
    states["quarn"] = saved(1000, 700, 100, 50);
    states["quarn"].maximized = true;
    fs::create_directories(file().parent_path());
    write_text(file(), encode_window_states(states));

    WindowStateStore store(file().parent_path(), WindowAspects::all());
    store.open_hidden("quarn");
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    ASSERT_TRUE(window.size_set);
    EXPECT_EQ(window.size_set->width, 1000);
    EXPECT_TRUE(window.maximized);
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(window.focused);

    // Never shown: the toolkit's idea of the window is none of the user's.
    window.position = { 0, 0 };
    window.size = { 200, 200 };
    window.maximized = false;
    store.window_event(window, WindowEvent::Moved);
    ASSERT_TRUE(store.persist_window_states(application, WindowAspects::all()));
    EXPECT_EQ(
        WindowStateStore(file().parent_path(), WindowAspects::all()).states().at("quarn"), states["quarn"]);

    // Shown from the tray, moved and quit: the record is the window's again.
    ASSERT_TRUE(window.show());
    window.position = { 300, 200 };
    window.size = { 900, 600 };
    store.window_event(window, WindowEvent::Moved);
    ASSERT_TRUE(store.persist_window_states(application, WindowAspects::all()));
    auto const record = WindowStateStore(file().parent_path(), WindowAspects::all()).states().at("quarn");
    EXPECT_EQ(record.width, 900);
    EXPECT_EQ(record.x, 300);
    EXPECT_FALSE(record.maximized);
    EXPECT_TRUE(record.visible);
}

// Where the compositor places windows, the position the toolkit reports is none the
// user chose: the saved one stays as an earlier session left it, for a session that
// places windows again, while size and states are kept as ever.
TEST_F(WindowStateStoreTest, WhereTheCompositorPlacesWindowsTheSavedPositionStays)
{
    auto record = saved(1000, 700, 100, 50);
    record.previous_x = 30;
    record.previous_y = 40;
    fs::create_directories(file().parent_path());
    write_text(file(), encode_window_states({ { "quarn", record } }));
    WindowAspects const aspects = saved_window_aspects(compositor_session);
    WindowStateStore store(file().parent_path(), aspects);
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    EXPECT_FALSE(window.placed) << "a position was asked of the compositor";
    EXPECT_TRUE(window.size_set);

    window.position = { 26, 23 };
    store.window_event(window, WindowEvent::Moved);
    window.position = { 0, 0 };
    window.maximized = true;
    window.fullscreen = true;
    store.window_event(window, WindowEvent::Moved);
    store.window_event(window, WindowEvent::CloseRequested);
    ASSERT_TRUE(store.persist_window_states(application, aspects));

    auto expected = record;
    expected.maximized = true;
    expected.full_screen = true;
    EXPECT_EQ(WindowStateStore(file().parent_path(), aspects).states().at("quarn"), expected);
}

TEST_F(WindowStateStoreTest, WhereTheCompositorPlacesWindowsANewRecordHasItsSizeAndNoPosition)
{
    WindowAspects const aspects = saved_window_aspects(compositor_session);
    WindowStateStore store(file().parent_path(), aspects);
    auto& window = new_window();
    store.window_event(window, WindowEvent::Created);
    window.size = { 800, 600 };
    store.window_event(window, WindowEvent::Moved);
    ASSERT_TRUE(store.persist_window_states(application, aspects));
    EXPECT_EQ(WindowStateStore(file().parent_path(), aspects).states().at("quarn"), saved(800, 600, 0, 0));
}

TEST_F(WindowStateStoreTest, ADamagedFileIsKeptAsideOnceAndReplaced)
{
    fs::create_directories(file().parent_path());
    write_text(file(), "{\"format\": \"quarn-window-st");
    WindowStateStore store(file().parent_path(), WindowAspects::all());
    EXPECT_TRUE(store.states().empty());
    store.window_event(new_window(), WindowEvent::Created);

    ASSERT_TRUE(store.persist_window_states(application, WindowAspects::all()));
    EXPECT_EQ(entries(file().parent_path()),
        (std::vector<std::string> { ".window-state", ".window-state.damaged" }));
    EXPECT_EQ(read_text(file().parent_path() / ".window-state.damaged"), "{\"format\": \"quarn-window-st");
    ASSERT_TRUE(decode_window_states(read_text(file())));

    // The good file written since is no reason to replace the copy.
    ASSERT_TRUE(store.persist_window_states(application, WindowAspects::all()));
    EXPECT_EQ(read_text(file().parent_path() / ".window-state.damaged"), "{\"format\": \"quarn-window-st");
}

TEST_F(WindowStateStoreTest, AFailedSaveLeavesNoTemporaryFile)
{
    // A folder where the file should be: the rename over it fails.
    fs::create_directories(file());
    WindowStateStore store(file().parent_path(), WindowAspects::all());
    store.window_event(new_window(), WindowEvent::Created);
    EXPECT_FALSE(store.persist_window_states(application, WindowAspects::all()));
    EXPECT_EQ(entries(file().parent_path()), std::vector<std::string> { ".window-state" });
    EXPECT_TRUE(fs::is_directory(file()));
}

TEST_F(WindowStateStoreTest, WithoutAFolderNothingIsSavedAndThatIsNoFailure)
{
    WindowStateStore store(std::nullopt, WindowAspects::all());
    store.window_event(new_window(), WindowEvent::Created);
    EXPECT_TRUE(store.persist_window_states(application, WindowAspects::all()));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(WindowStateFolder, IsTheIdentifierInTheConfigurationHome)
{
    using testing::fixed_environment;
    EXPECT_EQ(
        window_state_folder(fixed_environment({ { "XDG_CONFIG_HOME", "/x/config" }, { "HOME", "/home/u" } }),
            "com.quarn.corvana"),
        fs::path("/x/config/com.quarn.corvana"));
    EXPECT_EQ(
        window_state_folder(fixed_environment({ { "XDG_CONFIG_HOME", "relative" }, { "HOME", "/home/u" } }),
            "com.quarn.corvana"),
        fs::path("/home/u/.config/com.quarn.corvana"));
    EXPECT_EQ(window_state_folder(fixed_environment({}), "com.quarn.corvana"), std::nullopt);
}

}
}
