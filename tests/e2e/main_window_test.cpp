// The main window with the web application in a real web view: what the user sees
// of it, what the server sees of it, and what each document gets before its scripts run.
#include "harness/session.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace e2e {
namespace {

using namespace std::chrono_literals;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

// Whether the process has the spell checker's dictionary providers loaded: it loads
// them when it is first asked to check in some languages.
bool spell_checker_loaded(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string const text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("/enchant-2/") != std::string::npos;
}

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

// Reading a page never loads the spelling dictionaries, which take several MiB; the
// first click in the page does.
TEST_F(MainWindow, SpellingIsSetUpByTheFirstClickNotByTheStart)
{
    RunOptions options;
    options.lang = "en_US.UTF-8";
    auto& run = start(corvana, options);
    server.wait_report("page");
    auto const& window = run.window();
    // What waits for the first load has run 2 s after the start at the latest.
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(spell_checker_loaded(run.pid()));

    // Not where an earlier test left the pointer: xdotool waits for it to move.
    window.click(static_cast<int>(window_entry["width"].number()) / 3,
        static_cast<int>(window_entry["height"].number()) / 3);
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (!spell_checker_loaded(run.pid()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(spell_checker_loaded(run.pid()));
}
}
}
