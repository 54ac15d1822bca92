#include "app/command_line.h"
#include "app/start_up.h"
#include "app/this_system.h"
#include "app/window_state_store.h"
#include "environment_fixture.h"
#include "fake_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

namespace quarn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeApplication;
using testing::FakeHttpClient;
using testing::FakeWindow;
using ::testing::IsEmpty;
using testing::TemporaryFolder;

using Steps = std::vector<std::string>;

// Logs its own end, so that the log shows how long start-up kept it.
class LoggedRegistration final : public Registration {
public:
    LoggedRegistration(Steps& steps, std::string name)
        : m_steps(steps)
        , m_name(std::move(name))
    {
    }
    ~LoggedRegistration() override { m_steps.push_back(m_name + " released"); }

private:
    Steps& m_steps;
    std::string m_name;
};

class FakeFolders final : public DataFolders {
public:
    explicit FakeFolders(Steps& steps)
        : m_steps(steps)
    {
    }
    Result<std::filesystem::path> prepare_data_dir(std::string_view product_name) override
    {
        m_steps.push_back("data dir " + std::string(product_name));
        if (data_dir_failure)
            return fail(*data_dir_failure);
        return data_dir.value_or(std::filesystem::path("/data") / product_name);
    }
    std::optional<std::filesystem::path> window_state_folder(std::string_view identifier) override
    {
        m_steps.push_back("window state " + std::string(identifier));
        return state_folder.path();
    }
    Result<std::filesystem::path> downloads_folder() override { return state_folder.path(); }
    void remove_abandoned_downloads() override { m_steps.push_back("abandoned downloads"); }
    Result<AutostartPlace> autostart_place() override
    {
        if (autostart_failure)
            return fail(*autostart_failure);
        return AutostartPlace { autostart_folder.path() / "autostart", "/opt/Corvana Test/corvana-test" };
    }

    std::optional<std::string> data_dir_failure;
    std::optional<std::string> autostart_failure;
    TemporaryFolder autostart_folder;
    std::optional<std::filesystem::path> data_dir;
    TemporaryFolder state_folder;

private:
    Steps& m_steps;
};

class FakeDesktop final : public Desktop {
public:
    explicit FakeDesktop(Steps& steps)
        : m_steps(steps)
    {
    }

    Result<std::unique_ptr<Shell>> open_shell(
        ShellConfig config, std::span<Asset const> assets, Environment) override
    {
        m_steps.push_back("shell " + config.product_name);
        if (shell_failure)
            return fail(*shell_failure);
        auto shell = std::make_unique<FakeApplication>();
        shell->name = config.product_name;
        shell->window_show_failure = show_failure;
        shell->refuse_windows = refuse_windows;
        shell->session = session;
        shell->on_create_window
            = [this](FakeWindow& window) { m_steps.push_back("window " + window.label()); };
        shell->on_run = [this] {
            m_steps.push_back("run");
            if (!stays_loading)
                this->shell->finish_first_load();
            if (during_run)
                during_run(*this->shell);
        };
        assets_given = assets;
        this->shell = shell.get();
        return std::unique_ptr<Shell>(std::move(shell));
    }
    HttpClient& http_client() override { return http; }
    void on_stop_signals(std::function<void()> handler) override
    {
        m_steps.push_back("stop signals");
        stop_handler = std::move(handler);
    }
    Result<std::unique_ptr<Registration>> register_shortcut(
        Accelerator const&, std::function<void()> on_press) override
    {
        // The shortcut toggles a window that the user has seen already.
        bool const shown = shell->windows.size() == 1 && shell->windows.front()->visible;
        m_steps.push_back(shown ? "shortcut" : "shortcut before the window shows");
        if (shortcut_failure)
            return fail(*shortcut_failure);
        shortcut_press = std::move(on_press);
        return std::unique_ptr<Registration>(std::make_unique<LoggedRegistration>(m_steps, "shortcut"));
    }
    std::unique_ptr<Registration> bind_portal_shortcut(std::string const& application_id,
        PortalShortcutRequest const& request, PortalShortcutEvents events) override
    {
        m_steps.push_back("portal " + application_id + " " + request.preferred_trigger);
        portal_events = std::move(events);
        if (portal_answer)
            portal_answer(portal_events);
        else
            portal_events.unavailable();
        return std::make_unique<LoggedRegistration>(m_steps, "portal");
    }
    void add_tray_note(std::string const& note) override { tray_notes.push_back(note); }
    std::unique_ptr<Registration> show_tray(TrayDescription const& description, std::string const& identifier,
        std::string_view image_png, Environment const&,
        std::function<void(TrayEvent const&)> handler) override
    {
        m_steps.push_back("tray " + identifier + " " + std::string(image_png));
        tray_items = description.menu.size();
        tray_handler = std::move(handler);
        return std::make_unique<LoggedRegistration>(m_steps, "tray");
    }
    void end_process(int status) override { m_steps.push_back("end " + std::to_string(status)); }
    void print_output(std::string const& text) override { output += text; }
    void print_error(std::string const& line) override { errors.push_back(line); }
    StandardError standard_error() const override { return error_stream; }
    void notify(DesktopNotification const& notification) override { notifications.push_back(notification); }
    std::string program_name() const override { return "corvana-test"; }
    Result<InstanceHold> claim_instance(
        std::string const& identifier, std::function<void(ActivationRequest const&)> on_activate) override
    {
        m_steps.push_back("instance " + identifier);
        if (instance_failure)
            return fail(*instance_failure);
        if (held_elsewhere > 0) {
            --held_elsewhere;
            return InstanceHold { HeldElsewhere {} };
        }
        activate = std::move(on_activate);
        return InstanceHold { std::make_unique<LoggedRegistration>(m_steps, "instance") };
    }
    Result<HandOver> activate_instance(
        std::string const& identifier, ActivationRequest const& request) override
    {
        m_steps.push_back("hand over to " + identifier + " [" + request.activation_token + "]");
        if (hand_over_failure)
            return fail(*hand_over_failure);
        if (nobody_there > 0) {
            --nobody_there;
            return HandOver::NobodyThere;
        }
        return HandOver::Taken;
    }

    // What the test arranges.
    std::optional<std::string> shell_failure;
    std::optional<std::string> show_failure;
    std::optional<std::string> shortcut_failure;
    bool refuse_windows { false };
    SessionAbilities session {};
    bool stays_loading { false }; // the first page never loads while the loop runs
    StandardError error_stream { StandardError::Elsewhere };
    std::function<void(FakeApplication&)> during_run;
    // How the portal answers, at once (without: it has no global shortcuts).
    std::function<void(PortalShortcutEvents&)> portal_answer;
    std::optional<std::string> instance_failure; // the desktop can't tell
    int held_elsewhere { 0 }; // claims that find another run
    int nobody_there { 0 }; // hand-overs that find that run gone
    std::optional<std::string> hand_over_failure;

    // What start-up did; the shell only while start-up runs.
    FakeApplication* shell { nullptr };
    FakeHttpClient http;
    std::span<Asset const> assets_given;
    std::function<void()> stop_handler;
    std::function<void()> shortcut_press;
    std::function<void(TrayEvent const&)> tray_handler;
    std::function<void(ActivationRequest const&)> activate; // of the run's claim
    std::size_t tray_items { 0 };
    std::string output;
    std::vector<std::string> errors;
    std::vector<DesktopNotification> notifications;
    PortalShortcutEvents portal_events;
    std::vector<std::string> tray_notes;

private:
    Steps& m_steps;
};

std::string app_document(
    std::string_view url_type, std::string_view width, std::string_view shortcut, bool tray)
{
    std::ostringstream text;
    text << R"({ "windows": [ { "url": "https://app.example", "url_type": ")" << url_type
         << R"(", "hide_title_bar": false, "fullscreen": false, "width": )" << width
         << R"(, "height": 600, "resizable": true, "dark_mode": false, "always_on_top": false,
        "activation_shortcut": ")"
         << shortcut << R"(", "disabled_web_shortcuts": false } ],
      "user_agent": { "macos": "m", "linux": "Linux agent", "windows": "Windows agent" },)";
    // The tray as asked on the system of this build, the other system's the opposite.
    bool const on_windows = this_system == System::Windows;
    text << R"( "system_tray": { "macos": false, "linux": )" << (tray != on_windows ? "true" : "false")
         << R"(, "windows": )" << (tray == on_windows ? "true" : "false") << " } }";
    return text.str();
}

std::string const shell_document = R"({
  "package": { "product_name": "Corvana Test", "version": "1.0.0", "identifier": "com.example.test",
               "description": "A test program" },
  "shell": { "remote_access": [], "file_system_scope": ["$DOWNLOAD/*"], "tray_icon": "icon.png" },
  "bundle": { "icons": [] }
})";

Asset const test_assets[] = { { "/index.html", "<p>start</p>" } };

// One start with documents and fakes that the test may change first.
struct Start {
    Steps steps;
    std::string app_config = app_document("web", "800", "Ctrl+Shift+K", true);
    std::string shell_config = shell_document;
    FakeFolders folders { steps };
    FakeDesktop desktop { steps };

    int run()
    {
        ProgramDocuments const documents {
            .app_config = app_config,
            .shell_config = shell_config,
            .tray_image = "PNG",
            .assets = test_assets,
            .page_scripts
            = { .toast = "toast()", .event = "event()", .style = "style()", .custom = "custom()" },
        };
        return run_program(desktop, folders, documents, testing::fixed_environment(environment), arguments);
    }

    std::vector<std::string> arguments;
    std::map<std::string, std::string, std::less<>> environment;
};

// Every step of a start that goes through, in order, up to the event loop.
Steps const steps_to_the_event_loop {
    "data dir Corvana Test",
    "instance com.example.test",
    "shell Corvana Test",
    "window state com.example.test",
    "stop signals",
    "window quarn",
    "shortcut",
    "run",
    // Once the first page has loaded.
    "tray com.example.test PNG",
    "abandoned downloads",
};

TEST(StartUp, TakesItsStepsInOrderAndEndsWhenTheEventLoopDoes)
{
    Start start;
    std::vector<std::string> scripts;
    start.desktop.during_run = [&](FakeApplication& shell) {
        ASSERT_EQ(shell.windows.size(), 1u);
        auto const& window = *shell.windows.front();
        EXPECT_TRUE(window.visible);
        EXPECT_EQ(window.options.location, "https://app.example");
        EXPECT_EQ(window.options.profile_dir, "/data/Corvana Test");
        EXPECT_EQ(
            window.options.user_agent, this_system == System::Windows ? "Windows agent" : "Linux agent");
        scripts = window.options.initialization_scripts;
    };

    EXPECT_EQ(start.run(), 0);

    Steps expected = steps_to_the_event_loop;
    expected.insert(expected.end(), { "instance released", "tray released", "shortcut released" });
    EXPECT_THAT(start.steps, ElementsAreArray(expected));
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_THAT(std::vector(scripts.begin() + 1, scripts.end()),
        ElementsAre("toast()", "event()", "style()", "custom()"));
    ASSERT_EQ(start.desktop.assets_given.size(), 1u);
    EXPECT_EQ(start.desktop.assets_given.front().path, "/index.html");
    EXPECT_EQ(start.desktop.tray_items, 3u);
    EXPECT_THAT(start.desktop.errors, IsEmpty());
    // The window state is saved once the event loop ends.
    EXPECT_TRUE(std::filesystem::exists(start.folders.state_folder.path() / WindowStateStore::file_name));
}

// The tray and the sweep wait for the page: a window closed before its first page
// loaded leaves them undone.
TEST(StartUp, WhatWaitsForTheFirstLoadNeverHappensWithoutIt)
{
    Start start;
    start.desktop.stays_loading = true;
    EXPECT_EQ(start.run(), 0);
    EXPECT_THAT(start.steps,
        ElementsAre("data dir Corvana Test", "instance com.example.test", "shell Corvana Test",
            "window state com.example.test", "stop signals", "window quarn", "shortcut", "run",
            "instance released", "shortcut released"));
}

// Once the first page has loaded, the temporary files that a run ended in the middle
// of a write left beside the window state and in the data dir go, but only those
// that nobody has touched for a minute.
TEST(StartUp, TheFirstLoadSweepsTheProgramsOwnFolders)
{
    for (bool const loads : { false, true }) {
        Start start;
        TemporaryFolder data;
        start.folders.data_dir = data.path();
        start.desktop.stays_loading = !loads;
        auto const plant = [](std::filesystem::path const& path, bool old) {
            std::ofstream(path) << "half";
            if (old)
                std::filesystem::last_write_time(
                    path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
            return path;
        };
        auto const state
            = plant(start.folders.state_folder.path() / "..window-state.0123456789abcdef.part", true);
        auto const answers = plant(data.path() / ".site-permissions.json.0123456789abcdef.part", true);
        auto const fresh = plant(data.path() / ".site-permissions.json.fedcba9876543210.part", false);
        EXPECT_EQ(start.run(), 0);
        EXPECT_EQ(std::filesystem::exists(state), !loads);
        EXPECT_EQ(std::filesystem::exists(answers), !loads);
        EXPECT_TRUE(std::filesystem::exists(fresh));
    }
}

TEST(StartUp, WithoutTrayOrShortcutNeitherIsAskedFor)
{
    Start start;
    start.app_config = app_document("local", "800", "", false);
    EXPECT_EQ(start.run(), 0);
    EXPECT_THAT(start.steps,
        ElementsAre("data dir Corvana Test", "instance com.example.test", "shell Corvana Test",
            "window state com.example.test", "stop signals", "window quarn", "run", "abandoned downloads",
            "instance released"));
}

TEST(StartUp, TheShellGetsTheProgramsHandlers)
{
    Start start;
    start.desktop.during_run = [&](FakeApplication& shell) {
        auto& window = *shell.windows.front();

        // The activation shortcut hides the shown main window.
        start.desktop.shortcut_press();
        EXPECT_FALSE(window.visible);

        // Commands go to the dispatcher, which answers unknown names at once.
        ASSERT_TRUE(shell.command_handler);
        std::optional<Result<void>> answer;
        shell.command_handler({ "no_such_command", "{}", [&](Result<void> reply) { answer = reply; } });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->error(), "command no_such_command not found");

        // The window-state store follows every window; a close request closes the
        // window for good.
        EXPECT_EQ(shell.window_listeners.size(), 1u);
        ASSERT_TRUE(shell.window_event_handler);
        EXPECT_FALSE(shell.window_event_handler(window, WindowEvent::Moved));
        EXPECT_TRUE(shell.window_event_handler(window, WindowEvent::CloseRequested));
        EXPECT_TRUE(window.closed);
    };
    EXPECT_EQ(start.run(), 0);
}

// Quit in the tray and a stop signal both save the window state and end the process
// at once, with status 0, while the event loop still runs.
TEST(StartUp, QuitAndStopSignalsSaveTheWindowStateAndEndTheProcess)
{
    struct Case {
        char const* name;
        std::function<void(FakeDesktop&)> stop;
    } const cases[] = {
        { "tray quit",
            [](FakeDesktop& desktop) {
                desktop.tray_handler({ TrayEvent::Kind::MenuItemClick, "quit" });
            } },
        { "stop signal", [](FakeDesktop& desktop) { desktop.stop_handler(); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Start start;
        auto const state_file = start.folders.state_folder.path() / WindowStateStore::file_name;
        start.desktop.during_run = [&](FakeApplication&) {
            c.stop(start.desktop);
            EXPECT_EQ(start.steps.back(), "end 0");
            EXPECT_TRUE(std::filesystem::exists(state_file));
        };
        EXPECT_EQ(start.run(), 0);
    }
}

// A desktop that gives programs no global shortcut at all refuses no combination: the
// program runs without its shortcut and says so once, when the page is there, with
// the tray as the way to show and hide the window where there is one.
TEST(StartUp, WhereTheDesktopGivesNoGlobalShortcutItRunsAndSaysSoOnce)
{
    struct Case {
        char const* name;
        bool tray;
        StandardError stream;
        std::string line;
        std::string body;
    } const cases[] = {
        { "tray", true, StandardError::Elsewhere,
            "Corvana Test: this desktop gives programs no global shortcut, so Ctrl+Shift+K does not show "
            "or hide the window; the tray icon's Show and Hide do.",
            "This desktop gives programs no global shortcut, so Ctrl+Shift+K does not show or hide the "
            "window; the tray icon's Show and Hide do." },
        // Started from a terminal, it still tells the desktop: the terminal may be gone
        // by the time the user looks for the key.
        { "no tray, on a terminal", false, StandardError::Terminal,
            "Corvana Test: this desktop gives programs no global shortcut, so Ctrl+Shift+K does not show "
            "or hide the window.",
            "This desktop gives programs no global shortcut, so Ctrl+Shift+K does not show or hide the "
            "window." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Start start;
        start.app_config = app_document("web", "800", "Ctrl+Shift+K", c.tray);
        start.desktop.session = compositor_session;
        start.desktop.error_stream = c.stream;
        start.desktop.stays_loading = true;
        std::size_t said_before_the_page = 0;
        start.desktop.during_run = [&](FakeApplication& shell) {
            said_before_the_page = start.desktop.errors.size() + start.desktop.notifications.size();
            shell.finish_first_load();
        };

        EXPECT_EQ(start.run(), 0);
        EXPECT_EQ(said_before_the_page, 0u);
        EXPECT_THAT(start.steps, ::testing::Not(::testing::Contains(::testing::StartsWith("shortcut"))));
        EXPECT_THAT(start.desktop.errors, ElementsAre(c.line));
        ASSERT_EQ(start.desktop.notifications.size(), 1u);
        auto const& notification = start.desktop.notifications.front();
        EXPECT_EQ(notification.app_name, "Corvana Test");
        EXPECT_EQ(notification.summary, "Ctrl+Shift+K does not work on this desktop");
        EXPECT_EQ(notification.body, c.body);
    }
}

// Where the session lets no program take a key, the portal is asked for the
// combination once the page is there; the program says once which key it got, and
// the portal's Activated hides and shows the window.
TEST(StartUp, WhereTheSessionTakesNoKeyThePortalBindsTheShortcut)
{
    Start start;
    start.app_config = app_document("web", "800", "Ctrl+Shift+K", true);
    start.desktop.session = compositor_session;
    start.desktop.portal_answer = [](Desktop::PortalShortcutEvents& events) {
        events.bound("Meta+F9");
        events.bound("Meta+F9");
    };
    std::vector<bool> visible;
    std::optional<std::string> focus_token;
    start.desktop.during_run = [&](FakeApplication& shell) {
        auto const& window = *shell.windows.front();
        start.desktop.portal_events.activated("");
        visible.push_back(window.visible);
        // The compositor's token for the press brings the window to the front.
        start.desktop.portal_events.activated("press-token");
        visible.push_back(window.visible);
        focus_token = window.focus_token;
    };

    EXPECT_EQ(start.run(), 0);
    EXPECT_EQ(focus_token, "press-token");
    EXPECT_THAT(start.steps, ::testing::Contains("portal com.example.test CTRL+SHIFT+k"));
    EXPECT_THAT(start.steps, ::testing::Not(::testing::Contains(::testing::StartsWith("shortcut"))));
    EXPECT_THAT(visible, ElementsAre(false, true));
    EXPECT_THAT(start.desktop.errors, ElementsAre("Corvana Test: Meta+F9 shows and hides the window."));
    EXPECT_THAT(start.desktop.tray_notes, ElementsAre("Meta+F9 shows or hides the window"));
    EXPECT_THAT(start.desktop.notifications, IsEmpty());
}

// The portal answers after start-up: a refusal then stops the program as a refusal
// at start does, with the message and the fatal status.
TEST(StartUp, APortalsRefusalStopsTheProgramWithTheMessage)
{
    Start start;
    start.desktop.session = compositor_session;
    start.desktop.portal_answer
        = [](Desktop::PortalShortcutEvents& events) { events.refused("the desktop ended the request"); };

    (void)start.run();
    std::string const message = "Error registering global evoke shortcuts!: the desktop ended the request";
    EXPECT_THAT(start.desktop.errors, ElementsAre(message));
    EXPECT_THAT(start.steps, ::testing::Contains("end " + std::to_string(fatal_stop_status)));
    ASSERT_EQ(start.desktop.notifications.size(), 1u);
}

// A user who declines the desktop's question about the shortcut keeps the program,
// which says once that the tray shows and hides the window.
TEST(StartUp, AShortcutTheUserDeclinedLeavesTheProgramRunningAndIsSaidOnce)
{
    Start start;
    start.app_config = app_document("web", "800", "Ctrl+Shift+K", true);
    start.desktop.session = compositor_session;
    start.desktop.portal_answer = [](Desktop::PortalShortcutEvents& events) { events.declined(); };

    EXPECT_EQ(start.run(), 0);
    EXPECT_THAT(start.steps, ::testing::Not(::testing::Contains(::testing::StartsWith("end"))));
    EXPECT_THAT(start.desktop.errors,
        ElementsAre("Corvana Test: the desktop's question for Ctrl+Shift+K was declined, so it does not show "
                    "or hide the window; the tray icon's Show and Hide do."));
    ASSERT_EQ(start.desktop.notifications.size(), 1u);
    EXPECT_EQ(start.desktop.notifications.front().summary, "Ctrl+Shift+K was not set up");
    EXPECT_EQ(start.desktop.notifications.front().body,
        "The desktop's question for Ctrl+Shift+K was declined, so it does not show or hide the window; the "
        "tray icon's Show and Hide do.");
}

// Where the compositor places windows, the saved position outlasts the run.
TEST(StartUp, WhereTheCompositorPlacesWindowsTheSavedPositionIsKept)
{
    Start start;
    start.desktop.session = compositor_session;
    auto const state_file = start.folders.state_folder.path() / WindowStateStore::file_name;
    WindowSnapshot saved;
    saved.width = 1000;
    saved.height = 700;
    saved.x = saved.previous_x = 100;
    saved.y = saved.previous_y = 50;
    {
        std::ofstream(state_file, std::ios::binary) << encode_window_states({ { "quarn", saved } });
    }
    start.desktop.during_run = [&](FakeApplication& shell) {
        auto& window = *shell.windows.front();
        EXPECT_FALSE(window.placed);
        window.position = { 26, 23 };
        for (auto const& listener : shell.window_listeners)
            listener(window, WindowEvent::Moved);
        window.size = { 900, 600 };
    };
    EXPECT_EQ(start.run(), 0);

    std::ifstream file(state_file, std::ios::binary);
    std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto const states = decode_window_states(text);
    ASSERT_TRUE(states);
    auto expected = saved;
    expected.width = 900;
    expected.height = 600;
    EXPECT_EQ(states->at("quarn"), expected);
}

struct FatalStop {
    char const* name;
    std::function<void(Start&)> arrange;
    std::string message;
    // How many steps of a start that goes through this one takes, the failing one
    // included (a window that is refused leaves no step): none comes after it.
    std::size_t steps_taken;
};

FatalStop const fatal_stops[] = {
    { "unparsable app config", [](Start& start) { start.app_config = "{ \"windows\": [ }"; },
        "Failed to parse quarn config: expected value at line 1 column 16", 0 },
    { "unparsable shell config", [](Start& start) { start.shell_config = "{}"; },
        "Failed to parse shell config: missing field `package` at line 1 column 3", 0 },
    { "no data dir", [](Start& start) { start.folders.data_dir_failure = "Failed to get data dirname"; },
        "Failed to get data dirname", 1 },
    { "no window entry",
        [](Start& start) {
            start.app_config = R"({ "windows": [], "user_agent": { "macos": "", "linux": "", "windows": "" },
                "system_tray": { "macos": false, "linux": true, "windows": false } })";
        },
        "At least one window configuration is required", 1 },
    { "url_type capitalized", [](Start& start) { start.app_config = app_document("Web", "800", "", true); },
        "url type can only be web or local", 1 },
    { "width out of range", [](Start& start) { start.app_config = app_document("web", "-5", "", true); },
        "width must be from 1 to 16384 logical pixels, not -5", 1 },
    { "no display", [](Start& start) { start.desktop.shell_failure = "cannot open the display"; },
        "An error occurred while running the application: cannot open the display", 3 },
    { "window refused", [](Start& start) { start.desktop.refuse_windows = true; },
        "Failed to build window: refused", 5 },
    { "window not shown", [](Start& start) { start.desktop.show_failure = "no screen"; },
        "Failed to show the main window: no screen", 6 },
    // A shortcut that does not parse is found with the rest of the document.
    { "shortcut misspelt",
        [](Start& start) { start.app_config = app_document("web", "800", "Shfit+K", true); },
        "Error registering global evoke shortcuts!: `Shfit` is neither a modifier nor a key", 1 },
    { "shortcut taken",
        [](Start& start) { start.desktop.shortcut_failure = "another client holds Ctrl+Shift+K"; },
        "Error registering global evoke shortcuts!: another client holds Ctrl+Shift+K", 7 },
};

void PrintTo(FatalStop const& fatal, std::ostream* out)
{
    *out << fatal.name;
}

class StartUpFatalStop : public ::testing::TestWithParam<FatalStop> { };

TEST_P(StartUpFatalStop, SaysWhyOnceAndEndsWithStatusOne)
{
    auto const& fatal = GetParam();
    Start start;
    fatal.arrange(start);

    EXPECT_EQ(start.run(), fatal_stop_status);
    EXPECT_EQ(fatal_stop_status, 1);

    EXPECT_THAT(start.desktop.errors, ElementsAre(fatal.message));
    Steps taken(steps_to_the_event_loop.begin(), steps_to_the_event_loop.begin() + fatal.steps_taken);
    // A start that got as far as its claim lets go of it as it ends.
    if (fatal.steps_taken >= 2)
        taken.push_back("instance released");
    EXPECT_THAT(start.steps, ElementsAreArray(taken));

    // Nobody watches standard error here, so the desktop hears it too, under the
    // product's name, or the program's when the shell config is at fault.
    ASSERT_EQ(start.desktop.notifications.size(), 1u);
    auto const& notification = start.desktop.notifications.front();
    EXPECT_EQ(notification.body, fatal.message);
    EXPECT_EQ(notification.app_name,
        std::string_view(fatal.name) == "unparsable shell config" ? "corvana-test" : "Corvana Test");
}

INSTANTIATE_TEST_SUITE_P(Start, StartUpFatalStop, ::testing::ValuesIn(fatal_stops), [](auto const& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

// A start while the program runs hands the launcher's token over and ends, before it
// opens the display or asks for the shortcut, which the running program holds.
TEST(StartUp, WhileTheProgramRunsAStartHandsOverAndEnds)
{
    struct Case {
        std::map<std::string, std::string, std::less<>> environment;
        int gone; // times the run that held the identifier was gone when asked
        std::string token;
    };
    Case const cases[] = {
        { { { "XDG_ACTIVATION_TOKEN", "wayland-token" }, { "DESKTOP_STARTUP_ID", "x11-id" } }, 0,
            "wayland-token" },
        { { { "XDG_ACTIVATION_TOKEN", "" }, { "DESKTOP_STARTUP_ID", "x11-id_TIME42" } }, 0, "x11-id_TIME42" },
        { {}, 0, "" },
        // The run ended between the claim and the hand-over, and another took its place.
        { {}, 1, "" },
    };
    for (auto const& c : cases) {
        Start start;
        start.environment = c.environment;
        start.desktop.held_elsewhere = c.gone + 1;
        start.desktop.nobody_there = c.gone;
        EXPECT_EQ(start.run(), 0);
        Steps expected { "data dir Corvana Test" };
        for (int round = 0; round <= c.gone; ++round)
            expected.insert(expected.end(),
                { "instance com.example.test", "hand over to com.example.test [" + c.token + "]" });
        EXPECT_THAT(start.steps, ElementsAreArray(expected));
        EXPECT_THAT(start.desktop.errors, IsEmpty());
    }
}

// A start at login finds the program running (started by hand before): it ends and
// leaves the window as the user has it.
TEST(StartUp, AHiddenStartWhileTheProgramRunsEndsAndLeavesItsWindowAlone)
{
    Start start;
    start.arguments = { "--hidden" };
    start.desktop.held_elsewhere = 1;
    EXPECT_EQ(start.run(), 0);
    EXPECT_THAT(start.steps, ElementsAre("data dir Corvana Test", "instance com.example.test"));
}

// A run that ended just before this start's claim leaves the identifier to it.
TEST(StartUp, ARunThatEndedAtTheHandOverLeavesTheStartToRun)
{
    Start start;
    start.desktop.held_elsewhere = 1;
    start.desktop.nobody_there = 1;
    EXPECT_EQ(start.run(), 0);
    Steps expected = steps_to_the_event_loop;
    expected.insert(
        expected.begin() + 1, { "instance com.example.test", "hand over to com.example.test []" });
    expected.insert(expected.end(), { "instance released", "tray released", "shortcut released" });
    EXPECT_THAT(start.steps, ElementsAreArray(expected));
}

// A run that holds the identifier but does not answer is stuck: the start says so
// and does not become a second run beside it.
TEST(StartUp, ARunThatDoesNotAnswerStopsTheStart)
{
    Start start;
    start.desktop.held_elsewhere = 1;
    start.desktop.hand_over_failure = "Timeout was reached";
    EXPECT_EQ(start.run(), fatal_stop_status);
    EXPECT_THAT(start.desktop.errors,
        ElementsAre(
            "Another run of Corvana Test holds com.example.test but did not answer: Timeout was reached"));
    EXPECT_THAT(start.steps,
        ElementsAre(
            "data dir Corvana Test", "instance com.example.test", "hand over to com.example.test []"));
}

// Without a session bus nothing can tell whether the program runs already: it starts,
// and says why it can't tell.
TEST(StartUp, WhereTheDesktopCantTellTheStartRunsAndSaysSo)
{
    Start start;
    start.desktop.instance_failure = "no session bus: DBUS_SESSION_BUS_ADDRESS is not set";
    EXPECT_EQ(start.run(), 0);
    EXPECT_THAT(start.desktop.errors,
        ElementsAre("Corvana Test: can't tell whether Corvana Test runs already, so it starts: no session "
                    "bus: DBUS_SESSION_BUS_ADDRESS is not set"));
    EXPECT_THAT(start.steps, ::testing::Contains("shell Corvana Test"));
    EXPECT_THAT(start.steps, ::testing::Not(::testing::Contains("instance released")));
}

// What the run does when a later start reaches it: the main window comes back shown,
// restored and with the focus, with the token that start handed over, however it was
// put away.
TEST(StartUp, ALaterStartBringsTheMainWindowBack)
{
    struct Case {
        char const* name;
        bool visible;
        bool minimized;
    };
    Case const cases[] = {
        { "hidden", false, false },
        { "minimized", true, true },
        { "hidden while minimized", false, true },
        { "behind others", true, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Start start;
        start.desktop.during_run = [&](FakeApplication& shell) {
            auto& window = *shell.windows.front();
            window.visible = c.visible;
            window.minimized = c.minimized;
            window.focused = false;
            ASSERT_TRUE(start.desktop.activate);
            start.desktop.activate(ActivationRequest { "token-1" });
            EXPECT_TRUE(window.visible);
            EXPECT_FALSE(window.minimized);
            EXPECT_TRUE(window.focused);
            EXPECT_EQ(window.focus_token, "token-1");
        };
        EXPECT_EQ(start.run(), 0);
    }
}

TEST(StartUp, AFatalStopSeenOnATerminalSendsNoNotification)
{
    Start start;
    start.desktop.error_stream = StandardError::Terminal;
    start.desktop.shell_failure = "cannot open the display";
    EXPECT_EQ(start.run(), 1);
    EXPECT_THAT(start.desktop.errors,
        ElementsAre("An error occurred while running the application: cannot open the display"));
    EXPECT_THAT(start.desktop.notifications, IsEmpty());
}

// --help and --version answer on standard output and start nothing; a command line
// that is not understood shows the usage on standard error and ends with status 2.
TEST(CommandLine, OptionsAnswerWithoutStarting)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output; // a part of standard output, or none at all
        std::string error; // the first line on standard error, or none at all
    } const cases[] = {
        { { "--help" }, 0, "Usage: corvana-test [OPTION]\n", "" },
        { { "--version" }, 0, "Corvana Test 1.0.0\n", "" },
        { { "--bogus" }, usage_error_status, "", "corvana-test: unknown option `--bogus`" },
        { { "-h" }, usage_error_status, "", "corvana-test: unknown option `-h`" },
        { { "https://other.example" }, usage_error_status, "",
            "corvana-test: unknown option `https://other.example`" },
        { { "--help", "--version" }, usage_error_status, "",
            "corvana-test: one option at most: `--version` is one too many" },
        { { "" }, usage_error_status, "", "corvana-test: unknown option ``" },
        { { "--autostart" }, usage_error_status, "", "corvana-test: `--autostart` takes `on` or `off`" },
        { { "--autostart", "yes" }, usage_error_status, "",
            "corvana-test: `--autostart` takes `on` or `off`, not `yes`" },
        { { "--autostart=on" }, usage_error_status, "", "corvana-test: unknown option `--autostart=on`" },
        { { "--autostart", "on", "--hidden" }, usage_error_status, "",
            "corvana-test: one option at most: `--hidden` is one too many" },
        { { "--hidden", "--autostart" }, usage_error_status, "",
            "corvana-test: one option at most: `--autostart` is one too many" },
    };
    for (auto const& c : cases) {
        Start start;
        start.arguments = c.arguments;
        EXPECT_EQ(start.run(), c.status) << c.arguments.front();
        EXPECT_THAT(start.steps, IsEmpty()) << "started with " << c.arguments.front();
        if (c.output.empty())
            EXPECT_EQ(start.desktop.output, "");
        else
            EXPECT_THAT(start.desktop.output, ::testing::HasSubstr(c.output));
        if (c.error.empty()) {
            EXPECT_THAT(start.desktop.errors, IsEmpty());
        } else {
            ASSERT_EQ(start.desktop.errors.size(), 1u);
            // The usage follows the reason.
            auto const usage = usage_text("corvana-test", "Corvana Test");
            EXPECT_EQ(start.desktop.errors.front(), c.error + "\n" + usage.substr(0, usage.size() - 1));
        }
        EXPECT_THAT(start.desktop.notifications, IsEmpty());
    }
}

// The answers to sites go only while the program is closed: the running program
// keeps them too. Where the desktop can't tell, they go.
TEST(CommandLine, ForgettingTheAnswersWaitsForTheProgramToBeClosed)
{
    struct Case {
        char const* name;
        int held_elsewhere;
        std::optional<std::string> instance_failure;
        int status;
    } const cases[] = {
        { "closed", 0, std::nullopt, 0 },
        { "running", 1, std::nullopt, fatal_stop_status },
        { "no session bus", 0, "no session bus", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Start start;
        TemporaryFolder data;
        start.folders.data_dir = data.path();
        std::ofstream(data.path() / "site-permissions.json") << "{}";
        start.arguments = { "--forget-site-permissions" };
        start.desktop.held_elsewhere = c.held_elsewhere;
        start.desktop.instance_failure = c.instance_failure;
        EXPECT_EQ(start.run(), c.status);
        EXPECT_EQ(std::filesystem::exists(data.path() / "site-permissions.json"), c.status != 0);
        if (c.status == 0) {
            EXPECT_THAT(start.desktop.errors, IsEmpty());
            EXPECT_EQ(start.desktop.output, "Corvana Test: every site will ask again for its permissions\n");
        } else {
            EXPECT_THAT(start.desktop.errors,
                ElementsAre("Corvana Test is running: close it, then forget the answers with "
                            "--forget-site-permissions"));
        }
        EXPECT_THAT(start.steps, ::testing::Not(::testing::Contains("shell Corvana Test")));
    }
}

// The usage names every option, each with what it does.
TEST(CommandLine, UsageNamesEveryOption)
{
    auto const usage = usage_text("corvana-test", "Corvana Test");
    EXPECT_THAT(usage, ::testing::StartsWith("Usage: corvana-test [OPTION]\nShows Corvana Test in a window"));
    for (auto const* option :
        { "--autostart on|off         start at login", "--hidden                   start with the window",
            "--forget-site-permissions  forget every answer", "--help  ", "--version  " })
        EXPECT_THAT(usage, ::testing::HasSubstr(option));
    EXPECT_EQ(parse_command_line(std::vector<std::string> { "--forget-site-permissions" }).request,
        ProgramRequest::ForgetSitePermissions);
    EXPECT_EQ(parse_command_line({}).request, ProgramRequest::Start);
}

// --autostart on writes the entry whole, in place of an earlier one; off removes it,
// and says so plainly when there was none. Neither starts the program.
TEST(CommandLine, AutostartWritesAndRemovesTheEntry)
{
    Start start;
    auto const entry = start.folders.autostart_folder.path() / "autostart" / "com.example.test.desktop";
    auto const run = [&start](std::string value) {
        start.desktop.output.clear();
        start.arguments = { "--autostart", std::move(value) };
        return start.run();
    };
    auto const read = [](std::filesystem::path const& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };

    EXPECT_EQ(run("off"), 0);
    EXPECT_EQ(
        start.desktop.output, "Corvana Test was not set to start at login: there was nothing to remove\n");
    EXPECT_FALSE(std::filesystem::exists(entry.parent_path()));

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(run("on"), 0);
        EXPECT_THAT(start.desktop.output, ::testing::StartsWith("Corvana Test starts at login from now on"));
        EXPECT_EQ(read(entry),
            "[Desktop Entry]\nType=Application\nName=Corvana Test\nComment=A test program\n"
            "Exec=\"/opt/Corvana Test/corvana-test\" --hidden\nIcon=com.example.test\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
    }
    std::vector<std::string> names;
    for (auto const& file : std::filesystem::directory_iterator(entry.parent_path()))
        names.push_back(file.path().filename().string());
    EXPECT_THAT(names, ElementsAre("com.example.test.desktop"));

    EXPECT_EQ(run("off"), 0);
    EXPECT_EQ(
        start.desktop.output, "Corvana Test no longer starts at login: " + entry.string() + " is removed\n");
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_THAT(start.steps, IsEmpty());
    EXPECT_THAT(start.desktop.errors, IsEmpty());
}

// Where the system offers no start at login, or the entry cannot be written, the
// option says why on standard error and ends with status 1.
TEST(CommandLine, AutostartThatCannotBeSetSaysWhy)
{
    {
        Start start;
        start.folders.autostart_failure = "starting at login is not available on this system";
        start.arguments = { "--autostart", "on" };
        EXPECT_EQ(start.run(), fatal_stop_status);
        EXPECT_THAT(start.desktop.errors,
            ElementsAre("corvana-test: --autostart: starting at login is not available on this system"));
        EXPECT_EQ(start.desktop.output, "");
    }
    {
        // A file where the folder should be.
        Start start;
        std::ofstream(start.folders.autostart_folder.path() / "autostart") << "not a folder";
        start.arguments = { "--autostart", "on" };
        EXPECT_EQ(start.run(), fatal_stop_status);
        ASSERT_EQ(start.desktop.errors.size(), 1u);
        EXPECT_THAT(
            start.desktop.errors.front(), ::testing::StartsWith("corvana-test: --autostart: Could not"));
    }
    {
        // An identifier that is no plain file name could name a file elsewhere.
        Start start;
        start.shell_config.replace(start.shell_config.find("com.example.test"), 16, "../../evil");
        start.arguments = { "--autostart", "on" };
        EXPECT_EQ(start.run(), fatal_stop_status);
        EXPECT_THAT(start.desktop.errors,
            ElementsAre(
                "corvana-test: --autostart: the identifier `../../evil` cannot name a desktop entry"));
    }
}

// --hidden with the tray opens the main window hidden, for the tray's Show; without
// the tray it shows as usual, since nothing else could bring it.
TEST(StartUp, AHiddenStartLeavesTheWindowToTheTray)
{
    for (bool const tray : { true, false }) {
        Start start;
        start.app_config = app_document("web", "800", "Ctrl+Shift+K", tray);
        start.arguments = { "--hidden" };
        bool visible = !tray;
        start.desktop.during_run = [&](FakeApplication& shell) {
            ASSERT_EQ(shell.windows.size(), 1u);
            visible = shell.windows.front()->visible;
        };
        EXPECT_EQ(start.run(), 0);
        EXPECT_EQ(visible, !tray) << (tray ? "with" : "without") << " the tray";
        EXPECT_THAT(start.desktop.errors, IsEmpty());
    }
}

}
}
