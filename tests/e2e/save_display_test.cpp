// What the desktop shows of the saves and of the page beyond the page itself: a
// notification when a save ends, a panel over the web view while a long save runs,
// the page's unread count on the tray icon, and the window's call for attention.
#include "desktop_support.h"
#include "file_manager_service.h"
#include "harness/files.h"
#include "notification_service.h"
#include "page_support.h"
#include "status_notifier.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
// Ctrl+Shift+P hides and shows the window.
TestProgram const corvana_shortcut = E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT);

std::string file_uri(fs::path const& path)
{
    quarn::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

// A row of the panel of saves, as a screen reader reads it: its text ("name \u2014
// figure") and its Cancel button, with their places.
struct SaveRow {
    AccessiblePlace label;
    std::optional<AccessiblePlace> cancel;
};

std::vector<SaveRow> save_rows(ProgramRun const& run)
{
    std::vector<SaveRow> rows;
    for (auto& label : accessible_places(run, "label")) {
        if (label.text.find(" \u2014 ") != std::string::npos)
            rows.push_back({ std::move(label), std::nullopt });
    }
    for (auto& button : accessible_places(run, "push button")) {
        for (auto& row : rows) {
            int const middle = row.label.y + row.label.height / 2;
            if (button.text == "Cancel" && button.y <= middle && middle < button.y + button.height)
                row.cancel = button;
        }
    }
    return rows;
}

// The panel's `count` rows, once each has its Cancel and the panel has come to rest
// (it slides in): the same places twice in a row.
std::vector<SaveRow> wait_save_rows(ProgramRun const& run, std::size_t count)
{
    auto const places = [](std::vector<SaveRow> const& rows) {
        std::vector<int> all;
        for (auto const& row : rows) {
            for (auto const& part : { row.label, row.cancel.value_or(AccessiblePlace {}) })
                all.insert(all.end(), { part.x, part.y, part.width, part.height });
        }
        return all;
    };
    std::vector<SaveRow> rows;
    std::vector<int> before;
    wait_until(
        [&] {
            rows = save_rows(run);
            auto const now = places(rows);
            bool const settled = now == before;
            before = now;
            return rows.size() == count && settled
                && std::ranges::all_of(rows, [](auto const& row) { return row.cancel.has_value(); });
        },
        std::to_string(count) + " rows in the panel of saves, at rest", 20s);
    return rows;
}

Point centre(AccessiblePlace const& place)
{
    return { place.x + place.width / 2, place.y + place.height / 2 };
}

// Whether a widget and a box that the page reports ({"x", "y", "width", "height"})
// share a pixel; the web view lies at the top left of the window.
bool overlaps(AccessiblePlace const& place, Json const& box)
{
    double const left = box["x"].number();
    double const top = box["y"].number();
    return place.x < left + box["width"].number() && left < place.x + place.width
        && place.y < top + box["height"].number() && top < place.y + place.height;
}

// Whether the window's hints ask for the user's attention (the urgency bit of WM_HINTS).
bool urgent(XWindow const& window)
{
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        throw HarnessFailure("cannot open the display", std::source_location::current());
    std::unique_ptr<XWMHints, decltype(&XFree)> hints(
        XGetWMHints(display.get(), static_cast<::Window>(std::stoul(window.id(), nullptr, 0))), XFree);
    return hints && (hints->flags & XUrgencyHint);
}

class SaveDisplay : public Session {
protected:
    SaveDisplay()
    {
        server.route("/", [](Request const&) { return Response::redirect("/downloads.html"); });
    }

    enum class Plan { OneByOne, Parallel };
    enum class Widgets { Unread, Readable };

    // Has the downloads page make the calls of `calls` (see downloads.html), one after
    // the other or all at once; with the program's widgets readable as a screen reader
    // reads them, or not.
    ProgramRun& run_plan(
        std::string const& calls, Widgets widgets = Widgets::Unread, Plan order = Plan::OneByOne)
    {
        auto const plan = std::string(R"({"parallel":)") + (order == Plan::Parallel ? "true" : "false")
            + R"(,"calls":[)" + calls + "]}";
        server.route("/plan", [plan](Request const&) {
            Response response;
            response.headers = { { "Content-Type", "application/json" } };
            response.body = plan;
            return response;
        });
        RunOptions options;
        options.accessible = widgets == Widgets::Readable;
        return start(corvana, options);
    }

    NotificationService notifications { { "body", "actions" } };
    FileManagerService file_manager;
};

TEST_F(SaveDisplay, AnEndedSaveIsNotifiedWithWhatCanBeDoneOrWhatFailed)
{
    server.route("/files/report", [](Request const&) { return Response { 200, {}, "the report" }; });
    server.route("/files/missing", [](Request const&) { return Response { 404, {}, "not here" }; });
    std::ofstream(sandbox.downloads() / "report.pdf") << "taken";
    auto& run = run_plan(
        R"({"name":"report","command":"download_file","args":{"params":{"url":"https://corvana.test/files/report","filename":"report.pdf"}}},)"
        R"({"name":"missing","command":"download_file","args":{"params":{"url":"https://corvana.test/files/missing","filename":"missing.bin"}}})");
    server.wait_report("done", 60s);

    auto const sent = notifications.wait_notifications(2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].summary, "Download complete");
    EXPECT_EQ(sent[0].body, "report-1.pdf");
    EXPECT_THAT(
        sent[0].actions, ElementsAre("default", "", "open", "Open", "show-in-folder", "Show in folder"));
    EXPECT_EQ(sent[1].summary, "Could not save missing.bin");
    EXPECT_THAT(sent[1].body, HasSubstr("404"));
    EXPECT_THAT(sent[1].actions, ElementsAre("default", ""));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(notifications.notifications().size(), 2u);

    notifications.invoke_action(sent[0].id, "show-in-folder");
    EXPECT_THAT(file_manager.wait_shown_items(), ElementsAre(file_uri(sandbox.downloads() / "report-1.pdf")));

    // A click on the notification brings a minimized window back.
    auto const& window = run.window();
    checked_output({ "xdotool", "windowminimize", "--sync", window.id() });
    wait_until([&] { return shown(window) == Shown::Minimized; }, "the window minimized");
    notifications.invoke_action(sent[1].id, "default");
    wait_until([&] { return shown(window) == Shown::Normal; }, "the window back");
}

TEST_F(SaveDisplay, ALongSaveShowsItsProgressBesideThePageNoticesAndCancelLeavesNothing)
{
    // About 650 KB/s: the save runs for half a minute.
    server.route("/files/slow", [](Request const&) {
        Response response { 200, {}, std::string(16 << 20, 'x') };
        response.chunk_size = 64 << 10;
        response.chunk_delay = 100ms;
        return response;
    });
    std::ofstream(sandbox.downloads() / "kept.txt") << "kept";
    auto const before = folder_files(sandbox.downloads());
    auto& run = run_plan(
        R"({"name":"slow","command":"download_file","args":{"params":{"url":"https://corvana.test/files/slow","filename":"slow.bin"}}})",
        Widgets::Readable);
    auto const& window = run.window();
    auto const notice = Json::parse(server.wait_report("toast"));
    ASSERT_EQ(notice["text"].string(), "Start downloading~");

    // The panel comes after two seconds, while the page's "Start downloading~" notice
    // still shows for one and a half: side by side, the panel on the left.
    auto const row = wait_save_rows(run, 1).at(0);
    EXPECT_THAT(row.label.text, ::testing::StartsWith("slow.bin \u2014 "));
    auto const width = window.geometry().width;
    for (auto const& part : { row.label, *row.cancel }) {
        SCOPED_TRACE(part.text);
        EXPECT_LT(part.x + part.width, width / 2);
        EXPECT_FALSE(overlaps(part, notice));
    }
    // Its figure moves on.
    wait_until([&] { return wait_save_rows(run, 1).at(0).label.text != row.label.text; },
        "the figure of the running save to move", 10s);

    click(window, centre(*row.cancel));
    auto const result = Json::parse(server.wait_report("result", 20s));
    EXPECT_FALSE(result["ok"].boolean());
    EXPECT_THAT(result["error"].string(), HasSubstr("cancelled"));
    EXPECT_EQ(folder_files(sandbox.downloads()), before);
    wait_until([&] { return save_rows(run).empty(); }, "the panel gone");
    // The user cancelled: the desktop shows no failure.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(notifications.notifications().empty());
}

// Beyond six transfers at once a save waits for its turn: it shows in the panel as
// waiting, with a Cancel of its own that ends it before it has asked the server for
// anything, while the six go on.
TEST_F(SaveDisplay, ASaveThatWaitsItsTurnShowsWaitingAndCancelEndsIt)
{
    std::string calls;
    for (int i = 1; i <= 7; ++i) {
        auto const n = std::to_string(i);
        // About 650 KB/s, for ten seconds each.
        server.route("/files/s" + n, [](Request const&) {
            Response response { 200, {}, std::string(6 << 20, 'x') };
            response.chunk_size = 64 << 10;
            response.chunk_delay = 100ms;
            return response;
        });
        calls += std::string(i > 1 ? "," : "") + R"({"name":"s)" + n
            + R"(","command":"download_file","args":{"params":{"url":"https://corvana.test/files/s)" + n
            + R"(","filename":"s)" + n + R"(.bin"}}})";
    }
    auto& run = run_plan(calls, Widgets::Readable, Plan::Parallel);
    auto const& window = run.window();

    // Six rows run, and one waits.
    auto const rows = wait_save_rows(run, 7);
    std::vector<SaveRow> waiting;
    std::ranges::copy_if(rows, std::back_inserter(waiting),
        [](auto const& row) { return row.label.text.ends_with(" waiting"); });
    ASSERT_EQ(waiting.size(), 1u) << "of " << rows.size() << " rows";
    auto const name = waiting[0].label.text.substr(0, waiting[0].label.text.find(' '));
    auto const path = "/files/" + name.substr(0, name.find('.'));

    click(window, centre(*waiting[0].cancel));
    auto const ended = Json::parse(server.wait_report("result", 20s));
    EXPECT_EQ(ended["name"].string() + ".bin", name);
    EXPECT_FALSE(ended["ok"].boolean());
    EXPECT_THAT(ended["error"].string(), HasSubstr("cancelled"));
    wait_until([&] { return save_rows(run).size() == 6; }, "the waiting row gone");
    for (auto const& row : save_rows(run))
        EXPECT_THAT(row.label.text, Not(HasSubstr("waiting")));

    // The others save; the cancelled one never asked the server and left no file.
    server.wait_report("done", 60s);
    std::set<std::string> expected;
    for (int i = 1; i <= 7; ++i)
        expected.insert("s" + std::to_string(i) + ".bin");
    expected.erase(name);
    std::set<std::string> saved;
    for (auto const& [file, content] : folder_files(sandbox.downloads()))
        saved.insert(file);
    EXPECT_EQ(saved, expected);
    for (auto const& request : server.requests())
        EXPECT_NE(request.path, path);
    // The page's Failed notice ended it, and the desktop said nothing of it.
    std::multiset<std::string> notices;
    for (auto const& toast : wait_reports(server, "toast", 14))
        notices.insert(Json::parse(toast)["text"].string());
    EXPECT_EQ(notices.count("Start downloading~"), 7u);
    EXPECT_EQ(notices.count("Download successful, saved to download directory~"), 6u);
    EXPECT_EQ(notices.count("Download failed, please check your network connection~"), 1u);
    auto const sent = notifications.wait_notifications(6);
    for (auto const& notification : sent)
        EXPECT_EQ(notification.summary, "Download complete");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(notifications.notifications().size(), 6u);
}

// The page's title changes to what the test sets.
class Attention : public Session {
protected:
    struct Page {
        std::mutex mutex;
        std::string title { "Inbox" };
        std::string notification; // what the page notifies next, once
    };

    Attention()
        : m_page(std::make_shared<Page>())
    {
        server.route("/", [](Request const&) {
            return Response { 200, { { "Content-Type", "text/html" } }, R"(<!doctype html>
<title>Inbox</title>
<script>
let notified = "";
setInterval(async () => {
  const title = await (await fetch("/title")).text();
  if (title && document.title !== title) document.title = title;
  // A new text to notify asks for the permission first, the first time; the polls
  // that come while the question is open leave it to the one that asked.
  const text = await (await fetch("/notify")).text();
  if (text && text !== notified) {
    notified = text;
    if (await Notification.requestPermission() === "granted") new Notification(text);
    else notified = "";
  }
}, 100);
</script>)" };
        });
        // Shared with the server's handlers, which may outlive the fixture's members.
        server.route("/title", [page = m_page](Request const&) {
            std::lock_guard lock(page->mutex);
            return Response { 200, { { "Content-Type", "text/plain" } }, page->title };
        });
        server.route("/notify", [page = m_page](Request const&) {
            std::lock_guard lock(page->mutex);
            return Response { 200, { { "Content-Type", "text/plain" } }, page->notification };
        });
    }

    void set_title(std::string text)
    {
        std::lock_guard lock(m_page->mutex);
        m_page->title = std::move(text);
    }

    void notify(std::string text)
    {
        std::lock_guard lock(m_page->mutex);
        m_page->notification = std::move(text);
    }

    StatusNotifierWatcher watcher;

private:
    std::shared_ptr<Page> m_page;
};

TEST_F(Attention, TheUnreadCountInTheTitleIsOnTheTrayIcon)
{
    auto& run = start(corvana);
    run.window();
    TrayClient tray(watcher.wait_item());
    auto const plain = tray.item_property("IconName");

    set_title("(3) Inbox");
    wait_until([&] { return tray.item_property("IconName") != plain; }, "the tray icon with a count");
    fs::path const badged = tray.item_property("IconName");
    EXPECT_NE(read_file(badged), read_file(plain));
    EXPECT_THAT(tray.item_property("Title"), HasSubstr("3 unread"));

    set_title("(12) Inbox");
    wait_until(
        [&] {
            auto icon = tray.item_property("IconName");
            return icon != plain && icon != badged.string();
        },
        "the tray icon with another count");

    set_title("Inbox");
    wait_until([&] { return tray.item_property("IconName") == plain; }, "the tray icon without a count");
    EXPECT_THAT(tray.item_property("Title"), ::testing::Not(HasSubstr("unread")));
}

// A page that sets its title as fast as it can (title-burst.html): the program keeps
// answering meanwhile, and the tray ends with the page's last count.
class TitleBurst : public Session {
protected:
    void start_at(std::string const& address)
    {
        server.route("/", [address](Request const&) { return Response::redirect(address); });
        start(corvana).window();
    }

    // The tray image without a count, as the shell config names it.
    static std::string plain_image()
    {
        return read_file(corvana.shell_config.parent_path()
            / Json::read_file(corvana.shell_config)["shell"]["tray_icon"].string());
    }

    // Every answer of the program takes long only when its main loop is held up for
    // seconds on end, as drawing each title's count did; a loaded machine stays far
    // below it.
    static constexpr double longest_wait_ms = 3000;

    StatusNotifierWatcher watcher;
};

TEST_F(TitleBurst, TheBridgeKeepsAnsweringAndTheTrayEndsWithTheLastCount)
{
    start_at("/title-burst.html?count=10000&ms=4000");
    TrayClient tray(watcher.wait_item());

    auto const burst = Json::parse(server.wait_report("burst", 60s));
    EXPECT_TRUE(burst["bridge"].boolean());
    EXPECT_GT(burst["calls"].number(), 10);
    EXPECT_LT(burst["longest"].number(), longest_wait_ms);

    wait_until([&] { return tray.item_property("Title") == "Corvana (10000 unread)"; },
        "the tray with the last count", 10s);
    fs::path const badged = tray.item_property("IconName");
    EXPECT_NE(read_file(badged), plain_image());
    // The tray image folder holds the plain image and one for each label of a count
    // ("1" ... "99", "99+") at most, however many counts came.
    EXPECT_LE(std::distance(fs::directory_iterator(badged.parent_path()), {}), 101);
}

// The allowed page's count goes with it, as its title does when it leaves for a page of
// another host; the other page's counts never reach the tray.
TEST_F(TitleBurst, APageOfAnotherHostSetsNoCount)
{
    start_at("/title-burst.html?count=3&ms=0&then="
             "https%3A%2F%2Fother.test%2Ftitle-burst.html%3Fcount%3D10000%26ms%3D4000");
    TrayClient tray(watcher.wait_item());
    EXPECT_TRUE(Json::parse(server.wait_report("burst"))["bridge"].boolean());

    // The tray answers throughout the other page's burst.
    std::set<std::string> titles;
    std::optional<Json> other;
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    while (!other && std::chrono::steady_clock::now() < deadline) {
        auto const asked = std::chrono::steady_clock::now();
        titles.insert(tray.item_property("Title"));
        std::chrono::duration<double, std::milli> const wait = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(wait.count(), longest_wait_ms);
        try {
            other = Json::parse(server.wait_report("burst", 100ms));
        } catch (HarnessFailure const&) {
        }
    }
    ASSERT_TRUE(other) << "no report of the other page";
    EXPECT_EQ((*other)["host"].string(), "other.test");
    EXPECT_FALSE((*other)["bridge"].boolean());

    std::this_thread::sleep_for(1s);
    titles.insert(tray.item_property("Title"));
    EXPECT_EQ(tray.item_property("Title"), "Corvana");
    EXPECT_EQ(read_file(tray.item_property("IconName")), plain_image());
    for (auto const& title : titles)
        EXPECT_THAT(title, ::testing::AnyOf("Corvana", "Corvana (3 unread)"));
}

TEST_F(Attention, APageNotificationUnseenAsksForTheUsersAttention)
{
    NotificationService desktop { { "body" } };
    auto& run = start(corvana_shortcut);
    auto const& window = run.window();
    TrayClient tray(watcher.wait_item());

    // The first notification asks for the permission; the user allows it. While the
    // user sees the window, the notification is all.
    notify("first");
    for (int attempt = 0; desktop.notifications().empty(); ++attempt) {
        window.press_keys("alt+a");
        try {
            desktop.wait_notifications(1, 2s);
        } catch (HarnessFailure const&) {
            if (attempt == 15)
                throw;
        }
    }
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(urgent(window));

    // Minimized from the tray, the window asks for attention, and stops once the user
    // has it back.
    tray.click(tray.entry("Hide").id);
    wait_until([&] { return shown(window) == Shown::Minimized; }, "the window minimized");
    notify("second");
    desktop.wait_notifications(2);
    wait_until([&] { return urgent(window); }, "the urgency hint of the minimized window");
    tray.click(tray.entry("Show").id);
    wait_until([&] { return shown(window) == Shown::Normal; }, "the window back");
    wait_until([&] { return !urgent(window); }, "the urgency hint gone");

    // Hidden by the shortcut, the window has no hints the desktop could show until it
    // is shown again; by then the user has it back, and it does not ask any more.
    type_keys("ctrl+shift+p");
    wait_until([&] { return shown(window) == Shown::Hidden; }, "the window hidden");
    notify("third");
    desktop.wait_notifications(3);
    type_keys("ctrl+shift+p");
    wait_until([&] { return shown(window) == Shown::Normal; }, "the window back");
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(urgent(window));

    // Each notification reached the desktop once.
    std::vector<std::string> summaries;
    for (auto const& shown_once : desktop.notifications())
        summaries.push_back(shown_once.summary);
    EXPECT_THAT(summaries, ElementsAre("first", "second", "third"));
}

}
}
