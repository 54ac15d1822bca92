// The page scripts' keyboard shortcuts in the real program, with keys from xdotool:
// navigation, reload, scrolling and the zoom level kept per site across runs; the
// switch that turns them off; and the keys of an input method.
#include "page_support.h"

#include <gmock/gmock.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
TestProgram const without_shortcuts = E2E_TEST_PROGRAM(CORVANA_E2E_NO_SHORTCUTS);

class PageKeys : public Session {
protected:
    // Only routes "/" to the page; it does not start the program, so it must be called before
    // start().
    void start_at(std::string const& page)
    {
        server.route("/", [page](Request const&) { return Response::redirect(page); });
    }

    // Presses keys and returns what the page saw when the last of them was released.
    Json press(XWindow const& window, std::string const& keys)
    {
        press_chord(window, keys);
        return Json::parse(server.wait_report("keyup"));
    }
};

// Builds the expected {"stored","zoom"} object: zoom(nullptr, "") gives {"stored": null, "zoom":
// ""}, zoom("110%", "110%") gives both as "110%". The texts go in unescaped, so they must not hold
// quotes or backslashes.
Json zoom(char const* stored, char const* style)
{
    std::string text = R"({"stored": )";
    if (stored)
        text.append("\"").append(stored).append("\"");
    else
        text.append("null");
    return Json::parse(text.append(R"(, "zoom": ")").append(style).append("\"}"));
}

TEST_F(PageKeys, ShortcutsActWhenTheKeyIsReleased)
{
    start_at("/keys.html");
    auto& run = start(corvana);
    auto const page = Json::parse(server.wait_report("keys-page"));
    EXPECT_EQ(page["zoom"], zoom(nullptr, ""));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    // While Control and "=" are still down the zoom is unchanged; it changes only once the last
    // key is up.
    key_down(window, "ctrl+equal");
    EXPECT_EQ(Json::parse(server.wait_report("keydown"))["zoom"], zoom(nullptr, ""));
    // The "=" key is released before Control, the order a person's hand would take.
    key_up(window, "equal");
    key_up(window, "ctrl");
    EXPECT_EQ(Json::parse(server.wait_report("keyup"))["zoom"], zoom("110%", "110%"));

    struct Shortcut {
        char const* keys;
        char const* key; // the key value the page sees
        char const* zoom;
    };
    // Each press is checked against the previous level: 110% plus ten gives 120%, minus gives
    // 110%, "0" resets to 100%, and Control+Shift+R leaves it.
    for (auto const& shortcut :
        { Shortcut { "ctrl+shift+equal", "+", "120%" }, Shortcut { "ctrl+minus", "-", "110%" },
            Shortcut { "ctrl+0", "0", "100%" }, Shortcut { "ctrl+shift+r", "R", "100%" } }) {
        SCOPED_TRACE(shortcut.keys);
        auto const seen = press(window, shortcut.keys);
        EXPECT_EQ(seen["key"].string(), shortcut.key);
        EXPECT_EQ(seen["zoom"], zoom(shortcut.zoom, shortcut.zoom));
        // After each of these presses the page must still be on its first load.
        EXPECT_EQ(seen["loads"].number(), 1) << "the page was reloaded";
    }

    auto const bottom = press(window, "ctrl+Down");
    // Control+Down reaches the page's bottom, which must be more than 4000 px down, so a plain
    // scroll step could not have got there.
    EXPECT_GT(bottom["bottom"].number(), 4000);
    EXPECT_EQ(bottom["scrollY"].number(), bottom["bottom"].number());
    EXPECT_EQ(press(window, "ctrl+Up")["scrollY"].number(), 0);

    press_chord(window, "ctrl+r");
    // Control+R does reload: the fresh page reports its second load.
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["loads"].number(), 2);

    // The link's position comes from the first page's report; "[" goes back and "]" forward
    // through the history.
    auto const next = point_of(page["link"]);
    click(window, next);
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html?page=2");
    press_chord(window, "ctrl+bracketleft");
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html");
    press_chord(window, "ctrl+bracketright");
    EXPECT_EQ(Json::parse(server.wait_report("keys-page"))["path"].string(), "/keys.html?page=2");
}

struct ZoomCase {
    std::optional<std::string> stored; // the level stored before the keys; none when empty
    std::vector<std::pair<char const*, Json>> steps; // keys, and the zoom after them
};

TEST_F(PageKeys, ZoomGoesInStepsOfTenBetweenThirtyAndTwoHundred)
{
    // The cases show the rules: 195% plus ten stops at 200%, 35% minus ten gives 30% and stays
    // there, a stored 25% is raised to 30%, and " 70 percent" counts as 70% and goes to 80%.
    std::vector<ZoomCase> const cases {
        { std::nullopt,
            { { "ctrl+equal", zoom("110%", "110%") }, { "ctrl+minus", zoom("100%", "100%") },
                { "ctrl+minus", zoom("90%", "90%") } } },
        { "195%", { { "ctrl+equal", zoom("200%", "200%") }, { "ctrl+shift+equal", zoom("200%", "200%") } } },
        { "35%", { { "ctrl+minus", zoom("30%", "30%") }, { "ctrl+minus", zoom("30%", "30%") } } },
        { "25%", { { "ctrl+minus", zoom("30%", "30%") } } },
        { " 70 percent", { { "ctrl+equal", zoom("80%", "80%") } } },
        // A text that is not a number stays "NaN%", which the page ignores, until "0".
        { "big",
            { { "ctrl+equal", zoom("NaN%", "") }, { "ctrl+minus", zoom("NaN%", "") },
                { "ctrl+0", zoom("100%", "100%") } } },
    };
    // Shared with the route, which the server may still answer after the test's end.
    struct Queue {
        std::mutex mutex;
        std::deque<ZoomCase> cases;
    };
    // Held by a shared_ptr captured by value, so the queue lives as long as the route, even after
    // this test's locals are gone.
    auto queue = std::make_shared<Queue>();
    queue->cases.assign(cases.begin(), cases.end());
    server.route("/zoom-case", [queue](Request const&) {
        std::lock_guard lock(queue->mutex);
        // Once every case has been handed out the route answers "null".
        if (queue->cases.empty())
            return Response { .body = "null" };
        auto const next = queue->cases.front();
        queue->cases.pop_front();
        std::string stored = "null";
        if (next.stored)
            stored = "\"" + *next.stored + "\"";
        // Answers the stored level as a JSON string, or null for none, and the number of steps
        // that will follow.
        return Response { .body
            = R"({"stored": )" + stored + R"(, "presses": )" + std::to_string(next.steps.size()) + "}" };
    });
    start_at("/zoom.html");
    auto& run = start(corvana);
    wait_until_page_takes_input(server, run.window());

    // Walks the same cases in the same order that the route pops them, so each "zoom-ready" report
    // belongs to the current case.
    for (auto const& zoom_case : cases) {
        SCOPED_TRACE("stored " + zoom_case.stored.value_or("nothing"));
        auto const ready = Json::parse(server.wait_report("zoom-ready"));
        // A null stored value in the report must match a case with no stored level.
        EXPECT_EQ(ready["stored"].is_null(), !zoom_case.stored);
        for (auto const& [keys, expected] : zoom_case.steps) {
            SCOPED_TRACE(keys);
            press_chord(run.window(), keys);
            EXPECT_EQ(Json::parse(server.wait_report("zoom")), expected);
        }
    }
}

TEST_F(PageKeys, EachSiteKeepsItsZoomAcrossRuns)
{
    start_at("/persist.html");
    // The center of the window is where the page's link is clicked, in both runs.
    auto const center = [](XWindow const& window) {
        auto const geometry = window.geometry();
        return Point { geometry.width / 2, geometry.height / 2 };
    };
    {
        auto& first = start(corvana);
        EXPECT_EQ(Json::parse(server.wait_report("site"))["stored"], Json::parse("null"));
        auto const& window = first.window();
        wait_until_page_takes_input(server, window);
        press_chord(window, "ctrl+equal");
        press_chord(window, "ctrl+equal");
        // Only the report after the second press is compared: 100% to 110% to 120%.
        EXPECT_EQ(Json::parse(wait_reports(server, "zoom", 2).back()),
            Json::parse(R"({"host": "corvana.test", "stored": "120%", "zoom": "120%"})"));

        auto const link = center(window);
        click(window, link);
        EXPECT_EQ(Json::parse(server.wait_report("site")),
            Json::parse(R"({"host": "other.test", "stored": null, "zoom": ""})"));
        press_chord(window, "ctrl+minus");
        EXPECT_EQ(Json::parse(server.wait_report("zoom")),
            Json::parse(R"({"host": "other.test", "stored": "90%", "zoom": "90%"})"));
        // The first run must end cleanly before the second starts, so the second run reads the
        // levels the first one stored.
        first.close();
        EXPECT_EQ(first.wait_exit(), 0) << first.stderr_text();
    }

    auto& second = start(corvana);
    EXPECT_EQ(Json::parse(server.wait_report("site")),
        Json::parse(R"({"host": "corvana.test", "stored": "120%", "zoom": "120%"})"));
    wait_until_page_takes_input(server, second.window());
    auto const link = center(second.window());
    // The second run starts on corvana.test at 120% and must find other.test at 90% without any
    // key.
    click(second.window(), link);
    EXPECT_EQ(Json::parse(server.wait_report("site")),
        Json::parse(R"({"host": "other.test", "stored": "90%", "zoom": "90%"})"));
}

// Types a plain letter, then "A" through the input method's hex entry (Control+Shift+U,
// 4, 1, space): keys that the input method takes reach the page as keyCode 229.
void check_input_method_keys(TestServer& server, XWindow const& window, Json const& page)
{
    auto const field = point_of(page["field"]);
    click(window, field);
    server.wait_report("field-focused");
    press_chord(window, "b");
    auto const typed = Json::parse(server.wait_report("typed"));
    EXPECT_EQ(typed["value"].string(), "b");
    // The field's own listener saw the plain letter's key event.
    EXPECT_EQ(typed["field"], Json::parse("[66]"));

    for (auto const* keys : { "ctrl+shift+u", "4", "1", "space" })
        press_chord(window, keys);
    // The composition ends twice: its text taken away, then "A" put in its place.
    auto composed = Json::parse(server.wait_report("typed"));
    // Reports from the middle of the composition are skipped until the field holds "bA".
    while (composed["value"].string() != "bA")
        composed = Json::parse(server.wait_report("typed"));
    // The document saw the input method's keys; the field's own listener did not.
    EXPECT_THAT(composed["document"].text(), ::testing::HasSubstr("229"));
    EXPECT_THAT(composed["field"].text(), ::testing::Not(::testing::HasSubstr("229")));
}

TEST_F(PageKeys, InputMethodKeysDoNotReachThePagesListeners)
{
    start_at("/keys.html");
    auto& run = start(corvana);
    auto const page = Json::parse(server.wait_report("keys-page"));
    wait_until_page_takes_input(server, run.window());
    check_input_method_keys(server, run.window(), page);
}

TEST_F(PageKeys, SwitchedOffShortcutsDoNothingButTheZoomIsRestored)
{
    // "%25" is the URL encoding of "%", so the page gets "120%" as its stored level.
    start_at("/keys.html?zoom=120%25");
    auto& run = start(without_shortcuts);
    auto const page = Json::parse(server.wait_report("keys-page"));
    EXPECT_EQ(page["zoom"], zoom("120%", "120%"));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    // None of these change the zoom, and Control+R reloads nothing.
    for (auto const* keys : { "ctrl+equal", "ctrl+r", "ctrl+0" }) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(press(window, keys)["zoom"], zoom("120%", "120%"));
    }
    // A reload would have shown in the page that saw the last key.
    EXPECT_EQ(press(window, "ctrl+minus")["loads"].number(), 1);
    // Input-method keys behave the same way with shortcuts switched off.
    check_input_method_keys(server, window, page);
}

}
}
