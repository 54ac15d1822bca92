// Who may use the page bridge: pages of the web application's own host over a secure
// connection, in the main window; not another site, not a subdomain, not plain http
// from the network, and not a frame of another site inside an allowed page.
#include "harness/files.h"
#include "harness/session.h"

#include <gmock/gmock.h>

#include <fstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

class PageBridge : public Session {
protected:
    ProgramRun& start_at(std::string const& path)
    {
        server.route("/", [path](Request const&) { return Response::redirect(path); });
        return start(corvana);
    }
};

TEST_F(PageBridge, OnlyTheApplicationsOwnHostOverASecureConnection)
{
    start_at("/bridge.html?then=https://www.corvana.test/bridge.html&then=https://other.test/bridge.html"
             "&then=http://corvana.test/bridge.html");

    auto const allowed = Json::parse(server.wait_report("bridge"));
    EXPECT_EQ(allowed["invoke"]["error"].string(), "command no_such_command not found");
    EXPECT_EQ(allowed["name"]["value"].string(), "Corvana");
    EXPECT_EQ(allowed["version"]["value"].string(), "1.0.0");
    EXPECT_EQ(allowed["plugin"]["error"].string(), "Not allowed by the scope");

    for (std::string host : { "https://www.corvana.test/", "https://other.test/", "http://corvana.test/" }) {
        auto const refused = Json::parse(server.wait_report("bridge"));
        auto const href = refused["href"].string();
        EXPECT_THAT(href, ::testing::StartsWith(host + "bridge.html"));
        for (std::string call : { "invoke", "name", "version", "plugin" }) {
            EXPECT_FALSE(refused[call]["ok"].boolean()) << host << " " << call;
            EXPECT_THAT(refused[call]["error"].string(), HasSubstr(href)) << host << " " << call;
        }
    }
}

TEST_F(PageBridge, AForeignFrameInsideAnAllowedPageIsRefused)
{
    start_at("/framed.html");
    auto const frame = Json::parse(server.wait_report("frame"));
    EXPECT_EQ(frame["href"].string(), "https://other.test/frame.html");
    EXPECT_FALSE(frame["outcome"]["ok"].boolean());
    EXPECT_THAT(frame["outcome"]["error"].string(), HasSubstr("https://other.test/frame.html"));
    EXPECT_FALSE(frame["write"]["ok"].boolean());
    EXPECT_THAT(frame["write"]["error"].string(), HasSubstr("https://other.test/frame.html"));

    // The forged request would have saved forged.bin by now.
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(fs::is_empty(sandbox.downloads()));
}

TEST_F(PageBridge, FilesOnlyDirectlyInsideTheDownloadsFolder)
{
    std::ofstream(sandbox.root() / "secret.txt") << "secret";
    fs::create_symlink(sandbox.root() / "secret.txt", sandbox.downloads() / "outside-link");
    start_at("/files.html");

    auto const files = Json::parse(server.wait_report("files"));
    EXPECT_TRUE(files["write"]["ok"].boolean()) << files.text();
    EXPECT_EQ(files["read"]["value"], Json::parse("[104,105]"));
    for (std::string refused : { "readBack", "writeSub", "readParent", "readAbsolute" }) {
        EXPECT_FALSE(files[refused]["ok"].boolean()) << refused;
        EXPECT_THAT(files[refused]["error"].string(), HasSubstr("Not allowed")) << refused;
    }
    // Writing a name that is a link replaces the link, never the file it points at.
    EXPECT_TRUE(files["writeThroughLink"]["ok"].boolean()) << files.text();
    std::ifstream secret(sandbox.root() / "secret.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(secret), {}), "secret");
    EXPECT_FALSE(fs::is_symlink(sandbox.downloads() / "outside-link"));
    EXPECT_TRUE(files["writeEmpty"]["ok"].boolean()) << files.text();
    EXPECT_EQ(files["readEmpty"]["value"], Json::parse("[]"));
    EXPECT_EQ(fs::file_size(sandbox.downloads() / "empty.txt"), 0u);
    // What moves the bytes, in the bridge's world and in the page's, stays out of the page's reach.
    EXPECT_EQ(files["exposed"], Json::parse(R"(["undefined","undefined"])"));
}

// The bytes of the page's files are moved by the program's own web process extension,
// found beside the program file and nowhere else: a copy of the program without it
// refuses the page's file access with an error that says why, and writes nothing.
TEST_F(PageBridge, FileAccessNeedsTheExtensionBesideTheProgram)
{
    auto const elsewhere = sandbox.root() / "elsewhere";
    fs::create_directories(elsewhere);
    TestProgram moved = corvana;
    moved.executable = elsewhere / corvana.executable.filename();
    fs::copy_file(corvana.executable, moved.executable);
    server.route("/", [](Request const&) { return Response::redirect("/files.html"); });
    auto& program = start(moved);

    auto const files = Json::parse(server.wait_report("files"));
    std::string const missing
        = "The page's file access is not available: the program's web process extension is missing";
    EXPECT_EQ(files["write"]["error"].string(), missing);
    EXPECT_EQ(files["read"]["error"].string(), missing);
    EXPECT_FALSE(fs::exists(sandbox.downloads() / "note.txt"));
    program.close();
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_THAT(program.stderr_text(), HasSubstr("web-extensions is missing"));
}

// A reply may come long after its call: here a download that takes half a minute. The
// program answers it, answers the next call, and ends cleanly when closed.
TEST_F(PageBridge, AReplyHalfAMinuteAfterItsCallArrives)
{
    server.route("/slow.bin", [](Request const&) {
        Response response { 200, {}, std::string(30 * 4096, 's') };
        response.chunk_size = 4096;
        response.chunk_delay = 1s;
        return response;
    });
    server.route("/plan", [](Request const&) {
        auto const download = [](std::string const& name, std::string const& file) {
            return R"({"name":")" + name
                + R"(","command":"download_file","args":{"params":{"url":"https://corvana.test/)" + file
                + R"(","filename":")" + file + R"("}}})";
        };
        Response response;
        response.headers = { { "Content-Type", "application/json" } };
        response.body
            = R"({"calls":[)" + download("slow", "slow.bin") + "," + download("next", "index.html") + "]}";
        return response;
    });
    auto const started = std::chrono::steady_clock::now();
    auto& program = start_at("/binary.html");
    ASSERT_EQ(Json::parse(server.wait_report("done", 80s)).number(), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 25s);
    for (int i = 0; i < 2; ++i) {
        auto const result = Json::parse(server.wait_report("result"));
        EXPECT_TRUE(result["ok"].boolean()) << result.text();
    }
    auto const files = folder_files(sandbox.downloads());
    EXPECT_EQ(files.at("slow.bin"), std::string(30 * 4096, 's'));
    EXPECT_TRUE(files.contains("index.html"));
    program.close();
    EXPECT_EQ(program.wait_exit(), 0) << program.stderr_text();
}

// The window goes from one page to another and back, two hundred times, while calls of
// every kind are on their way (pages/rounds.js): each call settles once with its own
// answer, also a call whose document went into the back-forward cache and came back,
// and the page after the last navigation answers as ever. The pages may be kept in that
// cache, as a site's pages usually are.
class BridgeRounds : public PageBridge {
protected:
    void SetUp() override
    {
        std::ofstream(sandbox.downloads() / "rounds.txt") << "the rounds' file";
        server.route("/served", [](Request const& request) { return Response { .body = request.query }; });
    }

    void expect_rounds(ProgramRun& program)
    {
        int restored = 0;
        for (int i = 0; i < 2 * rounds; ++i) {
            auto const visit = Json::parse(server.wait_report("visit", 120s));
            EXPECT_EQ(visit["problems"], Json::parse("[]")) << visit.text();
            restored += visit["restored"].boolean();
        }
        auto const last = Json::parse(server.wait_report("last", 120s));
        EXPECT_EQ(last["problems"], Json::parse("[]")) << last.text();
        // The way back through the history came to documents of the cache.
        EXPECT_GT(restored, 0);
        program.close();
        EXPECT_EQ(program.wait_exit(), 0) << program.stderr_text();
    }

    // As the program's own rounds-one.html asks.
    static constexpr int rounds = 100;
};

TEST_F(BridgeRounds, EveryCallSettlesWithItsOwnAnswerWhileTheWindowNavigates)
{
    for (std::string page : { "/rounds-one.html", "/rounds-two.html" }) {
        server.route(page, [body = read_file(E2E_PAGE_FILES + page)](Request const&) {
            return Response { .headers = { { "Content-Type", "text/html" }, { "Cache-Control", "no-cache" } },
                .body = body };
        });
    }
    expect_rounds(start_at("/rounds-one.html?rounds=" + std::to_string(rounds)));
}

// The same between two pages of the program's own origin, as the demo's.
TEST_F(BridgeRounds, EveryCallSettlesWithItsOwnAnswerWhileTheWindowNavigatesInTheAssetStore)
{
    expect_rounds(start(E2E_TEST_PROGRAM(CORVANA_E2E_LOCAL_ROUNDS)));
}

}
}
