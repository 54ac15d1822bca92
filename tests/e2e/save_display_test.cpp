// What the desktop shows of the saves and of the page beyond the page itself: a
// notification when a save ends, a panel over the web view while a long save runs,
// the page's unread count on the tray icon, and the window's call for attention.
#include "desktop_support.h"
#include "file_manager_service.h"
#include "harness/files.h"
#include "notification_service.h"
#include "status_notifier.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gmock/gmock.h>

#include <fstream>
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

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
// Ctrl+Shift+P hides and shows the window.
TestProgram const corvana_shortcut = E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT);

std::string file_uri(fs::path const& path)
{
    quarn::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri.get();
}

// The pixels of the bottom-right corner of a window's client area, where the panel of
// running saves appears.
std::vector<unsigned long> corner_pixels(XWindow const& window, int width, int height)
{
    std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display)
        throw HarnessFailure("cannot open the display", std::source_location::current());
    auto const id = static_cast<::Window>(std::stoul(window.id(), nullptr, 0));
    XWindowAttributes attributes {};
    XGetWindowAttributes(display.get(), id, &attributes);
    int const x = std::max(0, attributes.width - width);
    int const y = std::max(0, attributes.height - height);
    auto const destroy = [](XImage* image) { XDestroyImage(image); };
    std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(display.get(), id, x, y, static_cast<unsigned>(std::min(width, attributes.width)),
            static_cast<unsigned>(std::min(height, attributes.height)), AllPlanes, ZPixmap),
        destroy);
    std::vector<unsigned long> pixels;
    if (!image)
        return pixels;
    for (int row = 0; row < image->height; ++row) {
        for (int column = 0; column < image->width; ++column)
            pixels.push_back(XGetPixel(image.get(), column, row));
    }
    return pixels;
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

    // Has the downloads page make the calls of `calls` (see downloads.html) one after
    // the other.
    ProgramRun& run_plan(std::string const& calls)
    {
        auto const plan = R"({"parallel":false,"calls":[)" + calls + "]}";
        server.route("/plan", [plan](Request const&) {
            Response response;
            response.headers = { { "Content-Type", "application/json" } };
            response.body = plan;
            return response;
        });
        return start(corvana);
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

TEST_F(SaveDisplay, ALongSaveShowsItsProgressOverTheWindowAndCancelLeavesNothing)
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
        R"({"name":"slow","command":"download_file","args":{"params":{"url":"https://corvana.test/files/slow","filename":"slow.bin"}}})");
    auto const& window = run.window();
    server.wait_request("/files/slow");
    auto const geometry = window.geometry();

    // The page's "Start downloading~" notice sits in the same corner for three and a
    // half seconds; the panel comes after two. Once the notice is gone the corner
    // shows the panel, whose figure moves on.
    std::this_thread::sleep_for(4500ms);
    auto const first = corner_pixels(window, 360, 90);
    wait_until([&] { return corner_pixels(window, 360, 90) != first; },
        "the figure of the running save to move", 10s);

    // Cancel sits at the right end of the panel's row: a click there that stops the
    // save shows that the panel was there.
    window.click(geometry.width - 55, geometry.height - 44);
    auto const result = Json::parse(server.wait_report("result", 20s));
    EXPECT_FALSE(result["ok"].boolean());
    EXPECT_THAT(result["error"].string(), HasSubstr("cancelled"));
    EXPECT_EQ(folder_files(sandbox.downloads()), before);
    // The user cancelled: the desktop shows no failure.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(notifications.notifications().empty());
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
