// The keys a browser window answers by itself, on the program's window: back and
// forward, reload, and the find bar; the page's own handling of a key comes first.
#include "page_support.h"

#include <thread>

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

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

class WindowKeys : public Session {
protected:
    void start_at(std::string const& page)
    {
        server.route("/", [page](Request const&) { return Response::redirect(page); });
    }
};

TEST_F(WindowKeys, AltArrowsGoBackAndForwardAndF5Reloads)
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
}

TEST_F(WindowKeys, CtrlFFindsWhatThePageHolds)
{
    start_at("/find.html");
    auto& run = start(corvana);
    server.wait_report("find-page");
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    press_chord(window, "ctrl+f");
    for (auto const* key : { "a", "p", "p", "l", "e", "Return", "Return" })
        window.press_keys(key);
    // The found word is the selection, as the user sees it highlighted.
    EXPECT_EQ(wait_selection("apple"), "apple");
    // Escape closes the bar, and the keys are the page's again.
    window.press_keys("Escape");
    window.press_keys("x");
    EXPECT_EQ(Json::parse(server.wait_report("page-key")).string(), "x") << "the page saw the search typed";
}

TEST_F(WindowKeys, APageThatAnswersAKeyKeepsIt)
{
    start_at("/find.html?own-find");
    auto& run = start(corvana);
    server.wait_report("find-page");
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    press_chord(window, "ctrl+f");
    server.wait_report("own-find");
    // No find bar took the focus: the page still gets what is typed.
    window.press_keys("y");
    EXPECT_EQ(Json::parse(server.wait_report("page-key")).string(), "y");
}

}
}
