// Checks of the harness itself, without the program: the namespace's host names and
// trusted CA, the test server, the reports, the sandbox's default browser and the
// process handling. When one of these fails, the program tests can't be trusted.
#include "core/system/glib_ptr.h"
#include "harness/session.h"

#include <gmock/gmock.h>
#include <libsoup/soup.h>

#include <csignal>
#include <filesystem>

namespace e2e {
namespace {

using quarn::GErrorPtr;
using quarn::GObjectPtr;
using quarn::GPtr;

using ::testing::HasSubstr;

// status stays 0 and error holds the message when no response arrived at all.
struct Fetched {
    unsigned status { 0 };
    std::string body;
    std::string error;
};

// One request through libsoup and glib-networking: the HTTP and TLS stack of the web view.
Fetched fetch(std::string const& url, char const* method = "GET", std::string const& body = {})
{
    // A new session for each call means no connection is shared between fetches. Each fetch is
    // counted separately in server.requests(), and waits at most 20 s.
    auto session = GObjectPtr<SoupSession>::adopt(
        soup_session_new_with_options("user-agent", "harness-check", "timeout", 20, nullptr));
    auto message = GObjectPtr<SoupMessage>::adopt(soup_message_new(method, url.c_str()));
    // An empty body sends none, so GET requests carry no content type.
    if (!body.empty()) {
        GPtr<GBytes> const bytes(g_bytes_new(body.data(), body.size()));
        soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes.get());
    }
    GErrorPtr error;
    // On failure the result is null and error is set; status and body are then left empty.
    GPtr<GBytes> const bytes(soup_session_send_and_read(session.get(), message.get(), nullptr, error.out()));
    Fetched fetched;
    if (!bytes) {
        fetched.error = error.message();
        return fetched;
    }
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes.get(), &size));
    fetched.status = soup_message_get_status(message.get());
    // Data may be null for an empty body, so "" with size 0 is used instead.
    fetched.body.assign(data ? data : "", size);
    return fetched;
}

class TestServerCheck : public Session { };

TEST_F(TestServerCheck, AnswersEveryTestHostOverHttpAndTrustedHttps)
{
    server.route("/echo", [](Request const& request) {
        return Response { .body = request.method + " " + request.scheme + " " + request.host + " "
                + request.header("user-agent") + " " + request.body };
    });
    struct Origin {
        std::string scheme;
        std::string host;
    };
    // Six origins with four fetches each make the 24 requests checked below.
    for (auto const& [scheme, host] : std::vector<Origin> { { "http", "corvana.test" },
             { "https", "corvana.test" }, { "https", "www.corvana.test" }, { "https", "other.test" },
             { "https", "localhost" }, { "https", "127.0.0.1" } }) {
        SCOPED_TRACE(scheme + "://" + host);
        auto const origin = scheme + "://" + host;
        auto const echo = fetch(origin + "/echo", "POST", "{}");
        EXPECT_EQ(echo.error, "");
        EXPECT_EQ(echo.status, 200u);
        // The expected host has no port, following the server's rule that Request.host is the Host
        // header as sent.
        EXPECT_EQ(echo.body, "POST " + scheme + " " + host + " harness-check {}");

        auto const start_page = fetch(origin + "/");
        EXPECT_EQ(start_page.status, 200u);
        EXPECT_THAT(start_page.body, HasSubstr("<title>Corvana test: start</title>"));
        EXPECT_EQ(fetch(origin + "/report.js").status, 200u);
        EXPECT_EQ(fetch(origin + "/no-such-page.html").status, 404u);
    }
    auto const requests = server.requests();
    ASSERT_EQ(requests.size(), 24u);
    // Index 5 is the second request of the second origin: indices 0 to 3 belong to http
    // corvana.test, 4 is the https echo and 5 is "/".
    EXPECT_EQ(requests[5].method, "GET");
    EXPECT_EQ(requests[5].scheme, "https");
    EXPECT_EQ(requests[5].host, "corvana.test");
    EXPECT_EQ(requests[5].path, "/");
    EXPECT_EQ(requests[5].user_agent, "harness-check");
}

TEST_F(TestServerCheck, HandsOutReportsOldestFirstAndListsThemOnTimeout)
{
    // The server answers 204 to every report, even a malformed one; it is still recorded and
    // listed later.
    EXPECT_EQ(
        fetch("https://corvana.test/report", "POST", R"({"name": "seen", "value": {"n": 1}})").status, 204u);
    EXPECT_EQ(
        fetch("https://corvana.test/report", "POST", R"({"name": "other", "value": "x"})").status, 204u);
    EXPECT_EQ(fetch("https://corvana.test/report", "POST", R"({"name": "seen", "value": [2]})").status, 204u);
    EXPECT_EQ(fetch("https://corvana.test/report", "POST", "not json").status, 204u);

    // Values come back compacted, {"n": 1} as {"n":1}, oldest first, each handed out once.
    EXPECT_EQ(server.wait_report("seen"), R"({"n":1})");
    EXPECT_EQ(server.wait_report("seen"), "[2]");
    try {
        (void)server.wait_report("seen", 200ms);
        ADD_FAILURE() << "a third report \"seen\" was handed out";
    } catch (HarnessFailure const& failure) {
        std::string const what = failure.what();
        // The failure names the calling file through the source_location default argument.
        EXPECT_THAT(what, HasSubstr("harness_test.cpp:"));
        EXPECT_THAT(what, HasSubstr("no report \"seen\" within 0.2 s"));
        EXPECT_THAT(what, HasSubstr("seen = {\"n\":1} (taken)"));
        EXPECT_THAT(what, HasSubstr("other = \"x\"\n"));
        EXPECT_THAT(what, HasSubstr("(malformed report) = not json"));
        EXPECT_THAT(what, HasSubstr("POST https://corvana.test/report"));
    }
}

TEST_F(TestServerCheck, PacesAndCutsBodies)
{
    // 64 KiB in 16 KiB pieces is 4 pieces, with 100 ms before each, hence at least 400 ms.
    std::string const body(64 * 1024, 'x');
    server.route("/slow", [body](Request const&) {
        return Response { .body = body, .chunk_size = 16 * 1024, .chunk_delay = 100ms };
    });
    server.route("/cut", [body](Request const&) { return Response { .body = body, .cut_after = 1000 }; });
    for (std::string const scheme : { "http", "https" }) {
        SCOPED_TRACE(scheme);
        auto const started = std::chrono::steady_clock::now();
        auto const slow = fetch(scheme + "://corvana.test/slow");
        EXPECT_EQ(slow.error, "");
        EXPECT_EQ(slow.body, body);
        // Four pieces with a pause before each.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 400ms);

        // libsoup takes the early end of the connection as the end of the body (curl
        // calls it an error); either way no more than the first 1000 bytes arrive.
        auto const cut = fetch(scheme + "://corvana.test/cut");
        // The body is checked only when libsoup reports no error, since an error leaves it empty.
        if (cut.error.empty()) {
            EXPECT_EQ(cut.body, body.substr(0, 1000));
        }
    }
}

TEST_F(TestServerCheck, RoutesAnswerWithTheirStatusAndHeaders)
{
    // The default status is 302, and libsoup follows it. The fetch then sees 200 and the static
    // second page, not the redirect itself.
    server.route("/moved", [](Request const&) { return Response::redirect("/second.html"); });
    server.route("/failing", [](Request const&) -> Response { throw std::runtime_error("broken handler"); });
    auto const moved = fetch("https://corvana.test/moved");
    EXPECT_EQ(moved.status, 200u);
    EXPECT_THAT(moved.body, HasSubstr("<title>Corvana test: second page</title>"));
    auto const failing = fetch("https://corvana.test/failing");
    // A handler's exception becomes a 500 whose body carries its message.
    EXPECT_EQ(failing.status, 500u);
    EXPECT_THAT(failing.body, HasSubstr("broken handler"));
}

class SandboxCheck : public Session { };

TEST_F(SandboxCheck, DefaultBrowserReceivesWebMailAndPhoneAddresses)
{
    std::vector<std::string> const urls { "https://corvana.test/a?b=c", "http://other.test/",
        "mailto:someone@corvana.test", "tel:+4930123456" };
    std::vector<std::string> argv { "gio", "open" };
    argv.insert(argv.end(), urls.begin(), urls.end());
    // gio runs with the sandbox's environment, so its default handlers answer for all four
    // schemes.
    Process gio(argv, sandbox.environment("C.UTF-8"));
    EXPECT_EQ(gio.wait_exit(10s), 0) << gio.stderr_text();
    auto opened = sandbox.wait_opened_urls(urls.size());
    // Both lists are sorted because the order in which the URLs arrive is not fixed.
    std::sort(opened.begin(), opened.end());
    auto expected = urls;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opened, expected);
}

// A zombie process still has a /proc entry, so false here means the process was also reaped.
bool exists(pid_t pid)
{
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(ProcessCheck, CapturesBothStreamsAndTheExitStatus)
{
    Process process({ "sh", "-c", "echo to-out; echo to-err >&2; exit 3" });
    EXPECT_EQ(process.wait_exit(10s), 3);
    EXPECT_EQ(process.stdout_text(), "to-out\n");
    EXPECT_EQ(process.stderr_text(), "to-err\n");

    Process killed({ "sh", "-c", "kill -TERM $$" });
    // The shell convention for death by signal: 128 + 15 = 143 for SIGTERM.
    EXPECT_EQ(killed.wait_exit(10s), 128 + SIGTERM);
}

TEST(ProcessCheck, EndingARunEndsWhatItStarted)
{
    pid_t background = 0;
    {
        // The shell prints the background pid and then waits for it, so the run stays alive for
        // 300 s unless ended.
        Process process({ "sh", "-c", "sleep 300 & echo $!; wait" });
        auto const deadline = std::chrono::steady_clock::now() + 10s;
        // Polls for up to 10 s until the pid line is complete before parsing it.
        while (process.stdout_text().find('\n') == std::string::npos
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        background = std::stoi(process.stdout_text());
        ASSERT_TRUE(exists(background));
        // The shell is still waiting on sleep, so a 100 ms wait must throw. Leaving the block then
        // destroys the run.
        EXPECT_THROW((void)process.wait_exit(100ms), HarnessFailure);
    }
    // Gone, not even a zombie: the run waited for its whole group.
    EXPECT_FALSE(exists(background)) << "the background child of the run is still there";
}

}
}
