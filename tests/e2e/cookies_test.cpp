// Cookies across restarts, as a browser keeps them: one with a lifetime (a sign-in)
// is there at the next start, a session cookie ends with the program.
#include "harness/files.h"
#include "harness/session.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

// "b=2; a=1" as its sorted cookies.
std::vector<std::string> cookie_list(std::string const& header)
{
    std::vector<std::string> cookies;
    std::istringstream words(header);
    for (std::string cookie; std::getline(words, cookie, ';');) {
        cookie.erase(0, cookie.find_first_not_of(' '));
        if (!cookie.empty())
            cookies.push_back(cookie);
    }
    std::sort(cookies.begin(), cookies.end());
    return cookies;
}

// The start page gets two cookies of each kind, one from the server and one from its
// script, then asks the server which cookies a request carries and reports that: by
// then the web view has taken all four. The server notes the cookies that each request
// for the start page carried, run by run.
class Cookies : public Session {
protected:
    struct Carried {
        std::mutex mutex;
        std::vector<std::string> headers;
    };
    std::shared_ptr<Carried> const carried = std::make_shared<Carried>();

    void SetUp() override
    {
        server.route("/", [carried = carried](Request const& request) {
            {
                std::lock_guard lock(carried->mutex);
                carried->headers.push_back(request.header("Cookie"));
            }
            auto response
                = Response::html(R"(<!doctype html><meta charset="utf-8"><script src="/report.js"></script>
<script>
document.cookie = "script_kept=1; Max-Age=86400; Path=/";
document.cookie = "script_session=1; Path=/";
fetch("/seen").then((answer) => answer.text()).then((cookies) => report("cookies", cookies));
</script>)");
            response.headers.emplace_back(
                "Set-Cookie", "server_kept=1; Max-Age=86400; Path=/; Secure; HttpOnly");
            response.headers.emplace_back("Set-Cookie", "server_session=1; Path=/; Secure; HttpOnly");
            return response;
        });
        server.route("/seen", [](Request const& request) {
            return Response { .headers = { { "Content-Type", "text/plain" } },
                .body = request.header("Cookie") };
        });
    }

    // Two runs, one after the other: the cookies of the start page's request in the
    // second one.
    std::vector<std::string> cookies_after_a_restart()
    {
        auto& first = start(corvana);
        first.window();
        EXPECT_THAT(cookie_list(Json::parse(server.wait_report("cookies")).string()),
            ElementsAre("script_kept=1", "script_session=1", "server_kept=1", "server_session=1"));
        first.close();
        EXPECT_EQ(first.wait_exit(), 0);

        auto& second = start(corvana);
        second.window();
        (void)server.wait_report("cookies");
        std::lock_guard lock(carried->mutex);
        EXPECT_EQ(carried->headers.size(), 2u);
        EXPECT_EQ(carried->headers.at(0), "") << "the first start carried cookies";
        return cookie_list(carried->headers.at(1));
    }
};

TEST_F(Cookies, ACookieWithALifetimeOutlivesTheProgramAndASessionCookieDoesNot)
{
    EXPECT_THAT(cookies_after_a_restart(), ElementsAre("script_kept=1", "server_kept=1"));
}

// With a file in the data dir's place the profile lives in memory: cookies work while
// the program runs, and nothing is written anywhere.
TEST_F(Cookies, WithoutADataDirCookiesLastOneRun)
{
    auto const data_dir = sandbox.data_home() / "Corvana";
    std::ofstream(data_dir) << "not a folder\n";
    EXPECT_THAT(cookies_after_a_restart(), IsEmpty());
    EXPECT_EQ(read_file(data_dir), "not a folder\n");
}

// The profile holds the sign-ins: it is the user's alone, also where an earlier
// version or another program left its folders open to others, and so is every file
// the program and its web engine make there and in the cache, whatever the user's
// umask.
TEST_F(Cookies, TheProfileAndTheCacheAreTheUsersAlone)
{
    namespace fs = std::filesystem;
    ::umask(022);
    auto const data_dir = sandbox.data_home() / "Corvana";
    auto const cache_dir = sandbox.cache_home() / "Corvana";
    for (auto const& folder : { data_dir, cache_dir }) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms(0755));
    }
    auto& run = start(corvana);
    run.window();
    (void)server.wait_report("cookies");
    run.close();
    EXPECT_EQ(run.wait_exit(), 0);

    auto const open_to_others = [](fs::path const& path) {
        return (fs::symlink_status(path).permissions() & (fs::perms::group_all | fs::perms::others_all))
            != fs::perms::none;
    };
    ASSERT_TRUE(fs::exists(data_dir / "cookies.sqlite"));
    std::vector<std::string> open;
    std::size_t files = 0;
    for (auto const& folder : { data_dir, cache_dir, sandbox.config_home() / "com.quarn.corvana" }) {
        if (open_to_others(folder))
            open.push_back(folder.string());
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_symlink())
                continue;
            ++files;
            if (open_to_others(entry.path()))
                open.push_back(entry.path().string());
        }
    }
    EXPECT_THAT(open, IsEmpty());
    EXPECT_GT(files, 3u) << "the web engine kept nothing";
}

}
}
