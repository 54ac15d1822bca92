// The keys and mouse buttons a browser window answers by itself, on the program's
// window: back and forward, reload, printing, full screen, the find bar with its count
// of matches and the spelling suggestions of the context menu (both read as a screen
// reader reads them); the page's own handling of a key comes first.
#include "desktop_support.h"
#include "page_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::Not;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
// Opens in full screen (`fullscreen` in its app config).
TestProgram const corvana_fullscreen = E2E_TEST_PROGRAM(CORVANA_E2E_FULLSCREEN);

// What the user has selected, from the X primary selection, once it is `expected` or
// after ten seconds.
std::string wait_selection(std::string_view expected)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string selected;
    do {
        selected = run_command({ "xclip", "-o", "-selection", "primary" }).out;
        if (selected == expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return selected;
}

// The texts of the window's labels that show, as a screen reader reads them, once one
// of them is `expected` or after ten seconds.
std::vector<std::string> wait_labels(ProgramRun const& run, std::string_view expected)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<std::string> labels;
    do {
        labels = accessible_texts(run, "label");
        if (std::ranges::find(labels, expected) != labels.end())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < deadline);
    return labels;
}

// The program's windows that show, as xdotool names them.
std::vector<std::string> shown_windows(ProgramRun const& run)
{
    // xdotool's status is 1 when it finds none.
    auto const found
        = run_command({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(run.pid()) });
    std::vector<std::string> windows;
    std::istringstream lines(found.out);
    for (std::string line; std::getline(lines, line);)
        windows.push_back(line);
    return windows;
}

class WindowKeys : public Session {
protected:
    void start_at(std::string const& page)
    {
        server.route("/", [page](Request const&) { return Response::redirect(page); });
    }
};

TEST_F(WindowKeys, AltArrowsAndTheMouseButtonsGoBackAndForwardAndF5Reloads)
{
    start_at("/keys.html");
    auto& run = start(corvana);
    auto const page = Json::parse(server.wait_report("keys-page"));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);
    click(window, point_of(page["link"]));
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html?page=2");

    press_chord(window, "alt+Left");
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html");
    press_chord(window, "alt+Right");
    auto const forward = Json::parse(server.wait_report("keys-page"));
    EXPECT_EQ(forward["path"].string(), "/keys.html?page=2");
    press_chord(window, "F5");
    auto const reloaded = Json::parse(server.wait_report("keys-page"));
    EXPECT_EQ(reloaded["path"].string(), "/keys.html?page=2");
    EXPECT_EQ(reloaded["loads"].number(), forward["loads"].number() + 1);

    // The mouse's back and forward buttons, anywhere over the page.
    Point const page_body { 300, 400 };
    click_button(window, 8, page_body);
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html");
    click_button(window, 9, page_body);
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html?page=2");
}

TEST_F(WindowKeys, CtrlFFindsWhatThePageHolds)
{
    start_at("/find.html");
    RunOptions readable;
    readable.accessible = true;
    auto& run = start(corvana, readable);
    server.wait_report("find-page");
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    press_chord(window, "ctrl+f");
    // The window takes Ctrl+F once the page has left it alone: what is typed before the
    // bar is open is the page's.
    wait_until([&] { return !accessible_texts(run, "text").empty(); }, "the find bar's entry");
    for (auto const* key : { "a", "p", "p", "l", "e" })
        window.press_keys(key);
    // The page holds the word three times.
    EXPECT_THAT(wait_labels(run, "3 matches"), Contains("3 matches"));
    // Enter and Shift+Enter step through the matches, which stay as many.
    for (auto const* key : { "Return", "Return", "shift+Return" })
        window.press_keys(key);
    // The found word is the selection, as the user sees it highlighted.
    EXPECT_EQ(wait_selection("apple"), "apple");
    EXPECT_THAT(wait_labels(run, "3 matches"), Contains("3 matches"));
    // The count follows what is typed.
    window.press_keys("s");
    EXPECT_THAT(wait_labels(run, "No matches"), Contains("No matches"));
    window.press_keys("BackSpace");
    EXPECT_THAT(wait_labels(run, "3 matches"), Contains("3 matches"));

    // Escape closes the bar, and the keys are the page's again.
    window.press_keys("Escape");
    window.press_keys("x");
    EXPECT_EQ(Json::parse(server.wait_report("page-key")).string(), "x") << "the page saw the search typed";
    EXPECT_THAT(accessible_texts(run, "label"), Not(Contains("3 matches"))) << "the closed bar still shows";
}

TEST_F(WindowKeys, CtrlPOpensThePrintDialog)
{
    start_at("/find.html");
    auto& run = start(corvana);
    server.wait_report("find-page");
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    press_chord(window, "ctrl+p");
    wait_until([&] { return shown_windows(run).size() == 2; }, "the print dialog beside the window");
    // Escape in the dialog, which has the focus, closes it and prints nothing.
    type_keys("Escape");
    wait_until([&] { return shown_windows(run).size() == 1; }, "the print dialog gone");
    window.press_keys("x");
    EXPECT_EQ(Json::parse(server.wait_report("page-key")).string(), "x");
}

// A page that answers Ctrl+F or Ctrl+P itself keeps it: no find bar takes the focus
// and no dialog opens, so the page still gets what is typed.
TEST_F(WindowKeys, APageThatAnswersAKeyKeepsIt)
{
    for (std::string const key : { "f", "p" }) {
        SCOPED_TRACE("ctrl+" + key);
        start_at("/find.html?own=" + key);
        auto& run = start(corvana);
        server.wait_report("find-page");
        auto const& window = run.window();
        wait_until_page_takes_input(server, window);

        press_chord(window, "ctrl+" + key);
        EXPECT_EQ(Json::parse(server.wait_report("own-key")).string(), key);
        window.press_keys("y");
        EXPECT_EQ(Json::parse(server.wait_report("page-key")).string(), "y");
        EXPECT_EQ(shown_windows(run).size(), 1u);
        run.close();
        EXPECT_EQ(run.wait_exit(), 0);
    }
}

bool full_screen(XWindow const& window)
{
    return net_wm_state(window).contains("FULLSCREEN");
}

void wait_full_screen(
    XWindow const& window, bool wanted, std::source_location where = std::source_location::current())
{
    wait_until([&] { return full_screen(window) == wanted; }, wanted ? "full screen" : "out of full screen",
        10s, where);
}

// Types a letter that the page reports once it has seen it: the window has handled
// every key pressed before. A change of the window's state that one of them asked for
// would come within a moment.
void settle_keys(TestServer& server, XWindow const& window)
{
    window.press_keys("x");
    EXPECT_EQ(Json::parse(server.wait_report("page-key")).string(), "x");
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

// F11 enters and leaves full screen, and Escape leaves one that F11 or the page's
// bridge call entered; both end an element's own full screen too.
TEST_F(WindowKeys, F11TogglesFullScreenAndEscapeLeavesIt)
{
    start_at("/fullscreen.html");
    auto& run = start(corvana);
    auto const page = Json::parse(server.wait_report("full-screen-page"));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    press_chord(window, "F11");
    wait_full_screen(window, true);
    press_chord(window, "F11");
    wait_full_screen(window, false);
    press_chord(window, "F11");
    wait_full_screen(window, true);
    press_chord(window, "Escape");
    wait_full_screen(window, false);

    click(window, point_of(page["bridge"]));
    wait_full_screen(window, true);
    press_chord(window, "Escape");
    wait_full_screen(window, false);

    for (auto const* leave : { "Escape", "F11" }) {
        SCOPED_TRACE(leave);
        click(window, point_of(page["element"]));
        EXPECT_EQ(Json::parse(server.wait_report("full-screen-element")).string(), "picture");
        wait_full_screen(window, true);
        press_chord(window, leave);
        EXPECT_TRUE(Json::parse(server.wait_report("full-screen-element")).is_null());
        wait_full_screen(window, false);
    }
    // Out of full screen, Escape is the page's alone.
    press_chord(window, "Escape");
    settle_keys(server, window);
    EXPECT_FALSE(full_screen(window));
}

// A page that answers F11 or Escape itself keeps it, as it keeps the window's other keys.
TEST_F(WindowKeys, APageThatAnswersF11OrEscapeKeepsIt)
{
    for (std::string const key : { "F11", "Escape" }) {
        SCOPED_TRACE(key);
        start_at("/fullscreen.html?own=" + key);
        auto& run = start(corvana);
        auto const page = Json::parse(server.wait_report("full-screen-page"));
        auto const& window = run.window();
        wait_until_page_takes_input(server, window);
        if (key == "Escape") {
            click(window, point_of(page["bridge"]));
            wait_full_screen(window, true);
        }

        press_chord(window, key);
        EXPECT_EQ(Json::parse(server.wait_report("own-key")).string(), key);
        settle_keys(server, window);
        EXPECT_EQ(full_screen(window), key == "Escape");
        run.close();
        EXPECT_EQ(run.wait_exit(), 0);
    }
}

// A window that opens in full screen stays there on Escape; F11 takes it out.
TEST_F(WindowKeys, AWindowThatOpensInFullScreenStaysOnEscape)
{
    start_at("/fullscreen.html");
    auto& run = start(corvana_fullscreen);
    server.wait_report("full-screen-page");
    auto const& window = run.window();
    wait_full_screen(window, true);
    wait_until_page_takes_input(server, window);

    press_chord(window, "Escape");
    settle_keys(server, window);
    EXPECT_TRUE(full_screen(window));
    press_chord(window, "F11");
    wait_full_screen(window, false);
}

// A misspelt word in a text field offers its corrections in the context menu; the
// spelling starts with the user's first click.
TEST_F(WindowKeys, TheContextMenuOffersSpellingSuggestions)
{
    start_at("/spelling.html");
    RunOptions readable;
    readable.accessible = true;
    auto& run = start(corvana, readable);
    auto const word = point_of(Json::parse(server.wait_report("spelling-page")));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    click(window, word);
    server.wait_report("text-focused");
    click_button(window, 3, word);
    std::vector<std::string> items;
    wait_until(
        [&] {
            items = accessible_texts(run, "menu item");
            return !items.empty();
        },
        "the context menu");
    EXPECT_THAT(items, Contains("hello"));
    EXPECT_THAT(items, Contains("Ignore Spelling"));
    type_keys("Escape");
}

}
}
