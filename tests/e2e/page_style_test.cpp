// The style script and the drag strip in the real program on Linux: the content style
// sheet alone, no top-padding sheet, the strip an empty unstyled element at the end of
// the body, the root scroll bar hidden on a page that still scrolls; and the strip's
// listeners, once a page gives it a place.
#include "page_support.h"

#include <gmock/gmock.h>

#include <fstream>
#include <thread>

namespace e2e {
namespace {

using ::testing::SizeIs;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

class PageStyle : public Session {
protected:
    void start_at(std::string const& page)
    {
        server.route("/", [page](Request const&) { return Response::redirect(page); });
    }

    // Scrolls with `scroll` until the page reports a position beyond `than`, and returns
    // it. The web view may drop the first wheel turns while it sets up its scrolling, so
    // the scroll is repeated, up to ten times.
    template<typename Scroll>
    double scroll_beyond(double than, Scroll scroll)
    {
        for (int attempt = 0; attempt < 10; ++attempt) {
            scroll();
            try {
                while (true) {
                    auto const position = Json::parse(server.wait_report("scrolled", 1s)).number();
                    if (position > than)
                        return position;
                }
            } catch (HarnessFailure const&) {
            }
        }
        throw HarnessFailure("the page did not scroll beyond " + std::to_string(than));
    }
};

std::vector<std::string> selectors_of(Json const& rule)
{
    std::vector<std::string> selectors;
    auto const text = rule["selector"].string();
    for (std::size_t start = 0; start <= text.size();) {
        auto const end = std::min(text.find(", ", start), text.size());
        selectors.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return selectors;
}

TEST_F(PageStyle, OnLinuxOnlyTheContentSheetAppliesAndTheStripIsAnEmptyElement)
{
    start_at("/style.html");
    // Classic scroll bars, which take room, rather than GTK's overlay indicators.
    std::filesystem::create_directories(sandbox.config_home() / "gtk-3.0");
    std::ofstream(sandbox.config_home() / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-overlay-scrolling = false\n";
    auto& run = start(corvana);
    auto const style = Json::parse(server.wait_report("style"));

    EXPECT_EQ(style["strip"],
        Json::parse(
            R"({"last": true, "tag": "DIV", "children": 0, "styleAttribute": null, "position": "static",
                        "height": 0, "matchedBySheets": false})"));

    // One style element, the content sheet, last in the head: no top-padding sheet.
    EXPECT_EQ(style["lastInHead"].string(), "STYLE");
    EXPECT_EQ(style["styleElements"].number(), 1);
    auto const sheet = style["contentSheet"];
    EXPECT_EQ(
        sheet["media"], Json::parse(R"j([{"condition": "only screen and (min-width: 1000px)", "rules": 15},
                        {"condition": "only screen and (min-width: 1265px)", "rules": 8},
                        {"condition": "(min-width: 1280px)", "rules": 1}])j"));
    EXPECT_EQ(sheet["other"].number(), 0);
    std::vector<Json> rules;
    for (std::size_t i = 0; i < 25; ++i)
        rules.push_back(sheet["rules"][i]);
    EXPECT_THROW(sheet["rules"][25], HarnessFailure) << "more than 25 top-level rules";
    EXPECT_EQ(rules[0],
        Json::parse(R"({"selector": "html::-webkit-scrollbar", "style": "display: none !important;"})"));
    EXPECT_THAT(selectors_of(rules[1]), SizeIs(22));
    EXPECT_EQ(rules[1]["style"].string(), "display: none !important;");
    EXPECT_EQ(rules[2],
        Json::parse(
            R"({"selector": "#app > header .right .avatar.logged-in", "style": "opacity: 0; transition: opacity 0.3s;"})"));
    EXPECT_EQ(rules[3],
        Json::parse(
            R"({"selector": "#app > header .right .avatar.logged-in:hover", "style": "opacity: 1;"})"));

    // A scroll bar takes room in this web view (the box's); the root's is hidden.
    EXPECT_GT(style["boxScrollBarWidth"].number(), 0);
    EXPECT_EQ(style["rootScrollBarWidth"].number(), 0);

    // The page still scrolls, by the wheel and by the keys.
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);
    auto const by_wheel = scroll_beyond(0, [&] { wheel_down(window, point_of(style["center"]), 3); });
    scroll_beyond(by_wheel, [&] { window.press_keys("Next"); });
}

// Polls the window's geometry until `done` holds for it.
template<typename Condition>
Geometry wait_geometry(XWindow const& window, Condition done, char const* what)
{
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
        auto const geometry = window.geometry();
        if (done(geometry))
            return geometry;
        if (std::chrono::steady_clock::now() >= deadline)
            throw HarnessFailure(std::string("the window did not ") + what + "; it stands at "
                + std::to_string(geometry.x) + "," + std::to_string(geometry.y) + " with "
                + std::to_string(geometry.width) + "x" + std::to_string(geometry.height));
        std::this_thread::sleep_for(50ms);
    }
}

TEST_F(PageStyle, TheStripDragsTheWindowAndItsDoubleClickTogglesFullScreen)
{
    start_at("/strip.html");
    auto& run = start(corvana);
    auto const strip = point_of(Json::parse(server.wait_report("strip")));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);
    auto const before = window.geometry();

    drag(window, strip, 160, 80);
    auto const moved = wait_geometry(
        window, [&](Geometry const& now) { return now.x != before.x || now.y != before.y; }, "move");
    // Along the drag, by no more than the pointer moved.
    EXPECT_GT(moved.x, before.x);
    EXPECT_LE(moved.x, before.x + 160);
    EXPECT_GT(moved.y, before.y);
    EXPECT_LE(moved.y, before.y + 80);
    EXPECT_EQ(moved.width, before.width);

    // The page hands the strip a double click at the key "f".
    press_chord(window, "f");
    wait_geometry(
        window, [](Geometry const& now) { return now.width == 1920 && now.height == 1080; },
        "fill the screen");
    press_chord(window, "f");
    wait_geometry(
        window, [&](Geometry const& now) { return now.width == before.width; }, "leave full screen");
}

}
}
