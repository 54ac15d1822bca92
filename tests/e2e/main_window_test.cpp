// The main window with the web application in a real web view: what the user sees
// of it, what the server sees of it, and what each document gets before its scripts run.
#include "harness/session.h"

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

class MainWindow : public Session {
protected:
    Json const app_config = Json::read_file(corvana.app_config);
    Json const window_entry = app_config["windows"][0];
};

TEST_F(MainWindow, ShowsTheWebApplicationWithItsTitleSizeAndUserAgent)
{
    auto& run = start(corvana);
    auto const page = Json::parse(server.wait_report("page"));
    EXPECT_EQ(page["path"].string(), "/");

    auto const& window = run.window();
    // The page's own title ("Corvana test: start") is not the window's.
    EXPECT_EQ(window.title(), "Corvana");
    auto const geometry = window.geometry();
    EXPECT_EQ(geometry.width, window_entry["width"].number());
    EXPECT_EQ(geometry.height, window_entry["height"].number());
    EXPECT_EQ(page["width"].number(), window_entry["width"].number());
    EXPECT_EQ(page["height"].number(), window_entry["height"].number());

    // Subresources and the page's own fetch carry the user agent too, not just the page.
    auto const user_agent = app_config["user_agent"]["linux"].string();
    auto const requests = server.requests();
    ASSERT_GE(requests.size(), 3u);
    for (auto const& request : requests)
        EXPECT_EQ(request.user_agent, user_agent) << request.method << " " << request.path;
}

TEST_F(MainWindow, EveryDocumentGetsTheFirstWindowEntryAsQuarnConfig)
{
    auto& run = start(corvana);
    auto const start_page = Json::parse(server.wait_report("page"));
    EXPECT_EQ(start_page["path"].string(), "/");
    EXPECT_EQ(start_page["config"], window_entry);

    // The start page is one link over the whole window.
    auto const& window = run.window();
    window.click(static_cast<int>(window_entry["width"].number()) / 2,
        static_cast<int>(window_entry["height"].number()) / 2);
    auto const second_page = Json::parse(server.wait_report("page"));
    EXPECT_EQ(second_page["path"].string(), "/second.html");
    EXPECT_EQ(second_page["config"], window_entry);

    // The second page focuses its link back to the start.
    window.press_keys("Return");
    auto const third_page = Json::parse(server.wait_report("page"));
    EXPECT_EQ(third_page["path"].string(), "/index.html?from=second");
    EXPECT_EQ(third_page["config"], window_entry);
}

}
}
