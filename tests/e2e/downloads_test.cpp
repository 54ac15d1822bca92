// Downloads as the page starts them: the file in the Downloads folder under a name
// that never overwrites, the notices in the page, and the page's promise.
#include "harness/files.h"
#include "harness/session.h"
#include "page_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

// The notices the page shows as toasts under the default locale, compared as whole texts.
std::string const started = "Start downloading~";
std::string const saved = "Download successful, saved to download directory~";
std::string const failed = "Download failed, please check your network connection~";

// One call's result from the page: `error` holds the rejection text and stays empty when the call
// succeeded.
struct Outcome {
    bool ok;
    std::string error;
};

// The bytes of pages/downloads.html's pattern().
std::string pattern(std::size_t length, unsigned seed)
{
    // Each byte depends on its index and the seed: with seed 1, byte 0 is 1, byte 1 is 8, and byte
    // 2048 is (14336 + 1 + 1) & 255 = 2, where i >> 11 first adds 1.
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed + (i >> 11)) & 255);
    return bytes;
}

// A plan's call that clicks an anchor with the download name `file` for a Blob of
// `bytes` (pages/downloads.html).
std::string anchor(std::string const& name, std::string const& file, std::string const& bytes)
{
    // The strings are placed into the JSON unescaped, so names and file names passed here must not
    // contain quotes or backslashes.
    return R"({"name":")" + name + R"(","anchor":{"file":")" + file + R"(","bytes":)" + bytes + "}}";
}

class Downloads : public Session {
protected:
    Downloads()
    {
        // Every run starts at "/", which sends the web view to the test page served as
        // /downloads.html.
        server.route("/", [](Request const&) { return Response::redirect("/downloads.html"); });
    }

    void put(std::string const& name, std::string const& content)
    {
        // Writes in binary mode so that the bytes are exact; tests use this to occupy names before
        // the program picks a free one.
        std::ofstream(sandbox.downloads() / name, std::ios::binary) << content;
    }

    // Starts the program, has the page make the calls of `plan` and returns each
    // outcome by call name, once all have settled.
    std::map<std::string, Outcome> run(std::string plan, RunOptions const& options = {})
    {
        // The plan must be routed before start(), since the page fetches it as soon as it loads.
        server.route("/plan", [plan](Request const&) {
            Response response;
            response.headers = { { "Content-Type", "application/json" } };
            response.body = plan;
            return response;
        });
        start(corvana, options);
        // The page reports "done" with the number of calls once all have settled; the larger wait
        // allows for slow transfers in the plan.
        auto const count = static_cast<std::size_t>(Json::parse(server.wait_report("done", 60s)).number());
        std::map<std::string, Outcome> outcomes;
        for (std::size_t i = 0; i < count; ++i) {
            auto const result = Json::parse(server.wait_report("result"));
            bool const ok = result["ok"].boolean();
            // Outcomes are keyed by call name, so two calls with one name would leave only the
            // result that was read last.
            outcomes[result["name"].string()] = { ok, ok ? "" : result["error"].string() };
        }
        return outcomes;
    }

    // The first `count` toasts, in the order the page showed them.
    std::vector<std::string> toasts(std::size_t count)
    {
        // Toast reports can arrive in any order; keying them by their 1-based index and waiting
        // until indexes 1 through `count` are all present restores the page's order. Toasts with
        // higher indexes may be consumed but are not returned.
        std::map<std::size_t, std::string> by_index;
        auto const complete = [&] {
            for (std::size_t index = 1; index <= count; ++index) {
                if (!by_index.contains(index))
                    return false;
            }
            return true;
        };
        while (!complete()) {
            auto const toast = Json::parse(server.wait_report("toast"));
            by_index[static_cast<std::size_t>(toast["index"].number())] = toast["text"].string();
        }
        std::vector<std::string> texts;
        for (std::size_t index = 1; index <= count; ++index)
            texts.push_back(by_index[index]);
        return texts;
    }

    static std::string call(std::string const& name, std::string const& command, std::string const& params)
    {
        // `params` is spliced in as raw JSON, so it can be an object, an array, or null, as the
        // argument tests need.
        return R"({"name":")" + name + R"(","command":")" + command + R"(","args":{"params":)" + params
            + "}}";
    }
    static std::string sequence(std::vector<std::string> const& calls)
    {
        // "parallel":false has the page run the calls one after the other; every call but the
        // first is preceded by a comma.
        std::string plan = R"({"parallel":false,"calls":[)";
        for (auto const& c : calls)
            plan += (&c == calls.data() ? "" : ",") + c;
        return plan + "]}";
    }
};

TEST_F(Downloads, FilesLandUnderFreeNamesAndLastComponents)
{
    server.route("/files/body", [](Request const&) { return Response { 200, {}, "the body" }; });
    server.route("/files/empty", [](Request const&) { return Response { 200, {}, "" }; });
    server.route("/r1", [](Request const&) { return Response::redirect("/r2"); });
    server.route("/r2", [](Request const&) { return Response::redirect("https://other.test/r3", 301); });
    server.route(
        "/r3", [](Request const&) { return Response::redirect("http://corvana.test/files/body", 307); });
    put("a.pdf", "taken");
    put("hi.txt", "taken");
    put("hi-1.txt", "taken");
    put("invoice-7.pdf", "taken");

    std::string const url = R"("https://corvana.test/files/body")";
    // "a" takes a-1.pdf because a.pdf exists; invoice-7.pdf raises the trailing number to
    // invoice-8.pdf rather than appending -1; hi.txt and hi-1.txt being taken sends the bytes to
    // hi-2.txt; both x.exe paths are cut to their last component, and the second gets x-1.exe.
    auto outcomes = run(sequence({
        call("a", "download_file", "[" + url + R"(,"a.pdf"])"),
        call("invoice", "download_file", R"({"url":)" + url + R"(,"filename":"invoice-7.pdf","size":5})"),
        call("parents", "download_file", R"({"url":)" + url + R"(,"filename":"../../x.exe"})"),
        call("drive", "download_file", R"({"url":)" + url + R"(,"filename":"C:\\Users\\u\\x.exe"})"),
        call("folders", "download_file", R"({"url":)" + url + R"(,"filename":"deep/folder/y.txt"})"),
        call(
            "empty", "download_file", R"({"url":"https://corvana.test/files/empty","filename":"empty.txt"})"),
        call("redirects", "download_file", R"({"url":"https://corvana.test/r1","filename":"final.txt"})"),
        call("binary", "download_file_by_binary", R"({"filename":"hi.txt","binary":[104,105]})"),
    }));
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;

    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "a.pdf", "taken" },
            { "a-1.pdf", "the body" },
            { "hi.txt", "taken" },
            { "hi-1.txt", "taken" },
            { "hi-2.txt", "hi" },
            { "invoice-7.pdf", "taken" },
            { "invoice-8.pdf", "the body" },
            { "x.exe", "the body" },
            { "x-1.exe", "the body" },
            { "y.txt", "the body" },
            { "empty.txt", "" },
            { "final.txt", "the body" },
        }));
    // Eight calls, each with a Started and a Saved toast, make 16; since the calls run in
    // sequence, each pair appears in that order.
    auto const shown = toasts(16);
    for (std::size_t i = 0; i < shown.size(); i += 2) {
        EXPECT_EQ(shown[i], started) << i;
        EXPECT_EQ(shown[i + 1], saved) << i;
    }
}

TEST_F(Downloads, FailuresRejectShowFailedAndLeaveNoFile)
{
    server.route("/files/missing", [](Request const&) { return Response { 404, {}, "not here" }; });
    server.route("/files/broken", [](Request const&) { return Response { 500, {}, "oops" }; });
    // Promises 1 MiB but breaks the connection after 512 KiB, sent in 64 KiB pieces.
    Response cut { 200, {}, std::string(1 << 20, 'x') };
    cut.chunk_size = 64 * 1024;
    cut.cut_after = 512 * 1024;
    server.route("/files/cut", [cut](Request const&) { return cut; });

    auto outcomes = run(sequence({
        call("unreachable", "download_file", R"(["https://unreachable.test/file.pdf","u.pdf"])"),
        call("ftp", "download_file", R"(["ftp://corvana.test/file.pdf","f.pdf"])"),
        call("missing", "download_file", R"(["https://corvana.test/files/missing","m.txt"])"),
        call("broken", "download_file", R"(["https://corvana.test/files/broken","b.txt"])"),
        call("cut", "download_file", R"(["https://corvana.test/files/cut","c.bin"])"),
    }));
    // Every failure kind, whether an unreachable host, an unsupported scheme, an HTTP error status
    // or a truncated body, is rejected with the same prefix.
    for (std::string name : { "unreachable", "ftp", "missing", "broken", "cut" }) {
        ASSERT_TRUE(outcomes.contains(name)) << name;
        EXPECT_FALSE(outcomes[name].ok) << name;
        EXPECT_THAT(outcomes[name].error, StartsWith("Network Error: ")) << name;
    }
    EXPECT_THAT(outcomes["missing"].error, ::testing::HasSubstr("404"));
    EXPECT_THAT(outcomes["broken"].error, ::testing::HasSubstr("500"));
    EXPECT_TRUE(folder_files(sandbox.downloads()).empty());
    // Five calls, each showing Started and then Failed, make 10 toasts.
    auto const shown = toasts(10);
    for (std::size_t i = 0; i < shown.size(); i += 2)
        EXPECT_THAT((std::vector { shown[i], shown[i + 1] }), ElementsAre(started, failed)) << i;
}

TEST_F(Downloads, ArgumentErrorsShowNothingAndSaveNothing)
{
    // Bytes above 255, negative or fractional, a null params and an array with the address alone
    // are each rejected before any download starts; "after" shows that the command still works
    // afterwards.
    auto outcomes = run(sequence({
        call("256", "download_file_by_binary", R"({"filename":"a.bin","binary":[1,256]})"),
        call("-1", "download_file_by_binary", R"({"filename":"a.bin","binary":[-1]})"),
        call("1.5", "download_file_by_binary", R"({"filename":"a.bin","binary":[1.5]})"),
        call("null", "download_file", "null"),
        call("short", "download_file", R"(["https://corvana.test/"])"),
        call("after", "download_file_by_binary", R"({"filename":"after.bin","binary":[1]})"),
    }));
    ASSERT_EQ(outcomes.size(), 6u);
    EXPECT_TRUE(outcomes["after"].ok) << outcomes["after"].error;
    outcomes.erase("after");
    for (auto const& [name, outcome] : outcomes) {
        EXPECT_FALSE(outcome.ok) << name;
        EXPECT_THAT(outcome.error, StartsWith("invalid args `params` for command `download_file")) << name;
    }
    EXPECT_EQ(
        folder_files(sandbox.downloads()), (std::map<std::string, std::string> { { "after.bin", "\x01" } }));
    // The calls run one after the other, so the first toasts are those of the last call.
    EXPECT_THAT(toasts(2), ElementsAre(started, saved));
}

TEST_F(Downloads, NoticesSpeakChineseUnderAChineseLocale)
{
    // The locale is passed only to this run of the program, and its toasts come out in Chinese.
    auto outcomes = run(sequence({
                            call("ok", "download_file_by_binary", R"({"filename":"a.bin","binary":[1]})"),
                            call("failed", "download_file", R"(["https://unreachable.test/","b.bin"])"),
                        }),
        RunOptions { .lang = "zh_CN.UTF-8", .arguments = {} });
    EXPECT_TRUE(outcomes["ok"].ok);
    EXPECT_THAT(toasts(4),
        ElementsAre(
            "开始下载中~", "下载成功，已保存到下载目录~", "开始下载中~", "下载失败，请检查你的网络连接~"));
}

TEST_F(Downloads, OverlappingSavesOfOneNameEachGetAFileOfTheirOwn)
{
    // Twenty calls all saving as same.bin at once; call i writes 1000 + i bytes filled with i, so
    // every file can be traced to its call by its first byte.
    std::string plan = R"({"parallel":true,"calls":[)";
    for (int i = 0; i < 20; ++i) {
        plan += (i ? "," : "") + std::string(R"({"name":")") + std::to_string(i)
            + R"(","command":"download_file_by_binary","args":{"params":{"filename":"same.bin"}},"bytes":{"length":)"
            + std::to_string(1000 + i) + R"(,"fill":)" + std::to_string(i) + "}}";
    }
    auto outcomes = run(plan + "]}");
    ASSERT_EQ(outcomes.size(), 20u);
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    auto const files = folder_files(sandbox.downloads());
    ASSERT_EQ(files.size(), 20u);
    std::set<int> fills;
    for (auto const& [name, content] : files) {
        ASSERT_FALSE(content.empty()) << name;
        auto const fill = static_cast<unsigned char>(content.front());
        // The first byte names the call, so for fill 5 the file must be exactly 1005 bytes of 5; a
        // mixed or cut file fails here.
        EXPECT_EQ(content, std::string(1000 + fill, static_cast<char>(fill))) << name;
        fills.insert(fill);
    }
    // Twenty distinct fills means no call's file replaced another's.
    EXPECT_EQ(fills.size(), 20u);
}

TEST_F(Downloads, AFullDiskLeavesNoFileBehind)
{
    // A Downloads folder with room for 256 KiB, in the test's own mount namespace.
    ASSERT_EQ(::mount("tmpfs", sandbox.downloads().c_str(), "tmpfs", 0, "size=256k"), 0)
        << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount { sandbox.downloads() };
    server.route("/files/large", [](Request const&) {
        return Response { 200, {}, std::string(1 << 20, 'x') };
    });

    // Both a fetched body and page bytes of 1 MiB exceed the 256 KiB of room.
    auto outcomes = run(sequence({
        call("fetched", "download_file", R"(["https://corvana.test/files/large","large.bin"])"),
        R"({"name":"bytes","command":"download_file_by_binary","args":{"params":{"filename":"large.bin"}},"bytes":{"length":1048576,"fill":7}})",
    }));
    for (auto const& [name, outcome] : outcomes) {
        EXPECT_FALSE(outcome.ok) << name;
        EXPECT_THAT(outcome.error, ::testing::HasSubstr("No space left on device")) << name;
    }
    // Nothing may remain afterwards, whether a partial final file or a temporary one.
    EXPECT_TRUE(folder_files(sandbox.downloads()).empty());
    EXPECT_THAT(toasts(4), ElementsAre(started, failed, started, failed));
}

TEST_F(Downloads, BeyondSixTransfersTheRestWaitTheirTurnAndAllFinish)
{
    // Each body takes about 2 s to send, so that the first six are still running when
    // the page has asked for all eight.
    server.route("/files/slow", [](Request const& request) {
        // 20 KiB at 1 KiB every 100 ms takes about 2 s; the query's first character fills the
        // body, so /files/slow?c yields 20 KiB of 'c'.
        return Response { .body = std::string(20 * 1024, request.query.empty() ? 'x' : request.query[0]),
            .chunk_size = 1024,
            .chunk_delay = 100ms };
    });
    std::string plan = R"({"parallel":true,"calls":[)";
    for (char name = 'a'; name < 'a' + 8; ++name) {
        std::string const n(1, name);
        plan += (name == 'a' ? "" : ",")
            + call(
                n, "download_file", R"(["https://corvana.test/files/slow?)" + n + R"(",")" + n + R"(.bin"])");
    }
    auto outcomes = run(plan + "]}");
    ASSERT_EQ(outcomes.size(), 8u);
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    // Eight parallel downloads, yet the server never paced more than six responses at once: the
    // last two waited until earlier ones finished.
    EXPECT_EQ(server.most_paced_responses_at_once(), 6u);
    auto const files = folder_files(sandbox.downloads());
    ASSERT_EQ(files.size(), 8u);
    for (auto const& [name, content] : files)
        EXPECT_EQ(content, std::string(20 * 1024, name[0])) << name;
    // Every download shows its start when the page asks for it, a waiting one too.
    auto const shown = toasts(16);
    // The first eight toasts are all Started, because the two waiting downloads show theirs when
    // the page asks for them, before any of the running ones finish.
    EXPECT_EQ(std::vector(shown.begin(), shown.begin() + 8), std::vector(8, started));
    EXPECT_EQ(std::vector(shown.begin() + 8, shown.end()), std::vector(8, saved));
}

// A server on an address of the test's network namespace that is not loopback, so
// that the program sees a public server. It answers each path with a fixed response
// and every other one with 404.
class OutsideServer {
public:
    // Each key is a request path and each value the complete raw HTTP response sent for it.
    OutsideServer(std::string const& address, std::map<std::string, std::string> responses)
        : m_responses(std::move(responses))
    {
        // The namespace is the test's own: the address routes nowhere beyond it.
        checked_output({ "ip", "address", "replace", address + "/32", "dev", "lo" });
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in socket_address {};
        socket_address.sin_family = AF_INET;
        socket_address.sin_port = htons(80);
        int const on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::inet_pton(AF_INET, address.c_str(), &socket_address.sin_addr) != 1
            || ::bind(m_listener, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0
            || ::listen(m_listener, 8) != 0)
            throw HarnessFailure("cannot listen on " + address + ":80: " + std::strerror(errno));
        // The listener is bound and listening before the thread starts, so the program can connect
        // as soon as the constructor returns.
        m_thread = std::thread([this] { serve(); });
    }
    ~OutsideServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }
    static std::string redirect(std::string const& location)
    {
        // A 302 with an empty body whose Location is the next hop; Connection: close ends each
        // exchange after one response.
        return "HTTP/1.1 302 Found\r\nLocation: " + location
            + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    static std::string body(std::string const& text)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(text.size())
            + "\r\nConnection: close\r\n\r\n" + text;
    }

private:
    void serve()
    {
        for (;;) {
            // Connections are handled one at a time, and a failing accept4 ends the loop.
            int const connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            std::string request;
            char buffer[1024];
            // Only the request head is read, until the blank line that ends the headers or until
            // the peer stops sending.
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto const count = ::read(connection, buffer, sizeof buffer);
                if (count <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            // "GET /path HTTP/1.1"
            auto const path_start = request.find(' ') + 1;
            // The path lies between the first two spaces: "GET /file HTTP/1.1" gives "/file"; any
            // query stays part of the path.
            auto const path = request.substr(path_start, request.find(' ', path_start) - path_start);
            auto const found = m_responses.find(path);
            std::string const answer = found != m_responses.end()
                ? found->second
                : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    std::map<std::string, std::string> m_responses;
    int m_listener { -1 };
    std::thread m_thread;
};

TEST_F(Downloads, APublicServerCantRedirectADownloadToThisComputer)
{
    OutsideServer outside("198.51.100.7",
        { { "/to-name", OutsideServer::redirect("https://corvana.test/files/local") },
            { "/to-address", OutsideServer::redirect("http://127.0.0.1/files/local") },
            { "/to-unspecified", OutsideServer::redirect("http://0.0.0.0/files/local") },
            { "/file", OutsideServer::body("from outside") } });
    server.route("/files/local", [](Request const&) {
        return Response { 200, {}, "what a local service says" };
    });
    // A local page redirecting out to the public address, which must be allowed.
    server.route(
        "/to-outside", [](Request const&) { return Response::redirect("http://198.51.100.7/file"); });

    auto outcomes = run(sequence({
        call("name", "download_file", R"(["http://198.51.100.7/to-name","name.txt"])"),
        call("address", "download_file", R"(["http://198.51.100.7/to-address","address.txt"])"),
        call("unspecified", "download_file", R"(["http://198.51.100.7/to-unspecified","unspecified.txt"])"),
        call("direct", "download_file", R"(["https://corvana.test/files/local","direct.txt"])"),
        call("outward", "download_file", R"(["https://corvana.test/to-outside","outward.txt"])"),
    }));
    // The check is on the address the connection reached: 0.0.0.0 reaches 127.0.0.1.
    for (std::string name : { "name", "address", "unspecified" }) {
        EXPECT_FALSE(outcomes[name].ok) << name;
        EXPECT_EQ(outcomes[name].error,
            "Network Error: a redirect from a public address to this computer (127.0.0.1) was refused")
            << name;
    }
    EXPECT_TRUE(outcomes["direct"].ok) << outcomes["direct"].error;
    EXPECT_TRUE(outcomes["outward"].ok) << outcomes["outward"].error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "direct.txt", "what a local service says" }, { "outward.txt", "from outside" } }));
    // The refused hops never reached the local server: its one request is the direct link's.
    auto const requests = server.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                  [](RecordedRequest const& request) { return request.path == "/files/local"; }),
        1);
    // Three refusals, then the direct link and the outward redirect each saved, make 10 toasts.
    EXPECT_THAT(toasts(10),
        ElementsAre(started, failed, started, failed, started, failed, started, saved, started, saved));
}

TEST_F(Downloads, NamesThatWouldShowOtherwiseThanTheyAreAreMadePlain)
{
    server.route("/files/a", [](Request const&) { return Response { 200, {}, "fetched" }; });
    // A right-to-left override, a right-to-left isolate and control characters each become '_'; a
    // name that is only blanks is saved as "download".
    auto outcomes = run(sequence({
        call("override", "download_file", R"(["https://corvana.test/files/a","invoice\u202Efdp.exe"])"),
        call("isolate", "download_file_by_binary", R"({"filename":"photo\u2067gnp.exe","binary":[1]})"),
        call("control", "download_file_by_binary", R"({"filename":"a\nb\u0007.txt","binary":[2]})"),
        call("blank", "download_file_by_binary", R"({"filename":" \t ","binary":[3]})"),
    }));
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> { { "invoice_fdp.exe", "fetched" }, { "photo_gnp.exe", "\x01" },
            { "a_b_.txt", "\x02" }, { "download", "\x03" } }));
}

// A Blob reaches its file without the page reading it: through the page's own download
// anchor (the page scripts save the click, and the web view's own download of it is
// dropped) and through a direct call, each exactly once, under a free name, byte-exact.
TEST_F(Downloads, BlobsSaveByAnchorAndByCallExactlyOnce)
{
    put("anchor.bin", "taken");
    std::size_t const mib = 1 << 20;
    // The anchor's name is taken, so it must land at anchor-1.bin; "../pair.bin" with a null
    // second parameter is cut to pair.bin; 6291456 bytes are 6 MiB and 6291459 are 6 MiB plus 3.
    auto outcomes = run(sequence({
        anchor("anchor", "anchor.bin", R"({"length":6291456,"seed":1})"),
        R"({"name":"direct","command":"download_file_by_binary","args":{"params":{"filename":"direct.bin"}},)"
        R"("bytes":{"length":6291459,"seed":2,"blob":true,"type":"application/pdf"}})",
        R"({"name":"pair","command":"download_file_by_binary","args":{"params":["../pair.bin",null]},)"
        R"("bytes":{"length":5000,"seed":3,"blob":true}})",
        R"({"name":"empty","command":"download_file_by_binary","args":{"params":{"filename":"empty.bin"}},)"
        R"("bytes":{"length":0,"fill":0,"blob":true}})",
        anchor("empty-anchor", "empty-anchor.bin", R"({"length":0,"fill":0})"),
        call("numbers", "download_file_by_binary", R"({"filename":"numbers.bin","binary":[104,105]})"),
    }));
    ASSERT_EQ(outcomes.size(), 6u);
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "anchor.bin", "taken" },
            { "anchor-1.bin", pattern(6 * mib, 1) },
            { "direct.bin", pattern(6 * mib + 3, 2) },
            { "pair.bin", pattern(5000, 3) },
            { "empty.bin", "" },
            { "empty-anchor.bin", "" },
            { "numbers.bin", "hi" },
        }));
    // Six saves, each showing Started and then Saved, make 12 toasts.
    auto const shown = toasts(12);
    for (std::size_t i = 0; i < shown.size(); i += 2)
        EXPECT_THAT((std::vector { shown[i], shown[i + 1] }), ElementsAre(started, saved)) << i;
}

// The program makes its own files private to the user, but what it saves for the
// user has the permissions of the user's umask, as with any other program: the
// Downloads folder it creates, a fetched file, bytes of the page and the web view's
// own download of a Blob.
TEST_F(Downloads, SavesHaveThePermissionsOfTheUsersUmask)
{
    ::umask(027);
    // Removing the folder makes the program create it, so its mode comes from the umask too.
    fs::remove(sandbox.downloads());
    server.route("/files/body", [](Request const&) { return Response { 200, {}, "the body" }; });
    auto outcomes = run(sequence({
        call("link", "download_file", R"({"url":"https://corvana.test/files/body","filename":"body.txt"})"),
        call("numbers", "download_file_by_binary", R"({"filename":"numbers.bin","binary":[104,105]})"),
        anchor("anchor", "anchor.bin", R"({"length":5000,"seed":1})"),
    }));
    ASSERT_EQ(outcomes.size(), 3u);
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    auto const mode = [](fs::path const& path) { return fs::status(path).permissions() & fs::perms::mask; };
    // Under umask 027, a folder created with 0777 gets 0750 and files created with 0666 get 0640.
    EXPECT_EQ(mode(sandbox.downloads()), fs::perms(0750));
    for (auto const* name : { "body.txt", "numbers.bin", "anchor.bin" })
        EXPECT_EQ(mode(sandbox.downloads() / name), fs::perms(0640)) << name;
}

// A Blob save that fails (no room for it, a name the command refuses) leaves no file,
// temporary or final, and shows Failed; the next save works.
TEST_F(Downloads, AFailedBlobSaveLeavesNothingAndTheNextOneSaves)
{
    // The same 256 KiB tmpfs as above: the 1 MiB Blob cannot fit.
    ASSERT_EQ(::mount("tmpfs", sandbox.downloads().c_str(), "tmpfs", 0, "size=256k"), 0)
        << std::strerror(errno);
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount { sandbox.downloads() };

    auto outcomes = run(sequence({
        R"({"name":"full","command":"download_file_by_binary","args":{"params":{"filename":"full.bin"}},)"
        R"("bytes":{"length":1048576,"seed":1,"blob":true}})",
        R"({"name":"nul","command":"download_file_by_binary","args":{"params":{"filename":"a\u0000b.bin"}},)"
        R"("bytes":{"length":10,"seed":3,"blob":true}})",
        R"({"name":"next","command":"download_file_by_binary","args":{"params":{"filename":"next.bin"}},)"
        R"("bytes":{"length":1000,"seed":4,"blob":true}})",
        anchor("next-anchor", "next-anchor.bin", R"({"length":1000,"seed":5})"),
    }));
    ASSERT_EQ(outcomes.size(), 4u);
    for (std::string name : { "full", "nul" })
        EXPECT_FALSE(outcomes[name].ok) << name;
    EXPECT_EQ(outcomes["nul"].error, "The file name holds a NUL character");
    for (std::string name : { "next", "next-anchor" })
        EXPECT_TRUE(outcomes[name].ok) << name << ": " << outcomes[name].error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "next.bin", pattern(1000, 4) }, { "next-anchor.bin", pattern(1000, 5) } }));
    // The two failures and the two successes each show Started first, so 8 toasts in plan order.
    EXPECT_THAT(toasts(8), ElementsAre(started, failed, started, failed, started, saved, started, saved));
}

// Saves that a page starts in one task, as an application that exports several formats
// at once does: every one lands once, whole, under a free name of its own, whatever
// kind each is (the page's download anchors for Blobs, direct calls with a Blob or an
// array, downloads of addresses), and each shows Started and Saved.
struct SavesTogether {
    char const* name;
    // Each count below is the number of saves of that kind in the plan.
    int anchors; // the page clicks a download anchor of its own for a Blob
    int blob_calls; // download_file_by_binary with a Blob
    int array_calls; // download_file_by_binary with a typed array
    int address_calls; // download_file
};

void PrintTo(SavesTogether const& saves, std::ostream* out)
{
    *out << saves.name;
}

// Reuses the Downloads fixture's run and toasts helpers with each SavesTogether case as its
// parameter.
class DownloadsTogether : public Downloads, public ::testing::WithParamInterface<SavesTogether> { };

TEST_P(DownloadsTogether, EverySaveStartedInOneTaskLandsWhole)
{
    auto const& saves = GetParam();
    // The first save of each binary kind goes under the name same.bin, so that those
    // share the free names same.bin, same-1.bin, ...; every other save has a name of its
    // own. A few MiB in the first ones keep them running while the rest start.
    std::map<std::string, std::string> expected;
    std::multiset<std::string> same;
    unsigned seed = 0;
    std::vector<std::vector<std::string>> kinds(4);
    // The plan's call of the `k`th save of one binary kind, with bytes of their own.
    auto const binary = [&](std::string const& kind, int k) {
        // Only the first save of a kind is large: 3 MiB plus its seed, so that it is still writing
        // while the rest start; later ones take 1000 + 37 × seed bytes, so seed 1 gives 1037.
        std::size_t const length = k == 0 ? (3 << 20) + seed : 1000 + 37 * seed;
        std::string const file = k == 0 ? "same.bin" : kind + "-" + std::to_string(k) + ".bin";
        // The first saves of every binary kind all target same.bin, so which one lands under which
        // free name isn't fixed; their contents are kept in a multiset and compared without names.
        if (k == 0)
            same.insert(pattern(length, seed));
        else
            expected.emplace(file, pattern(length, seed));
        std::string const name = kind + "-" + std::to_string(k);
        // The seed advances once per binary save, in the order anchors, Blobs, arrays, so every
        // save's bytes differ; with ThreeBlobSaves the anchors take seeds 0 to 2 and the array
        // seed 3.
        std::string const bytes = R"({"length":)" + std::to_string(length) + R"(,"seed":)"
            + std::to_string(seed++) + (kind == "blob" ? R"(,"blob":true})" : "}");
        if (kind == "anchor")
            return anchor(name, file, bytes);
        return R"({"name":")" + name
            + R"(","command":"download_file_by_binary","args":{"params":{"filename":")" + file
            + R"("}},"bytes":)" + bytes + "}";
    };
    for (int k = 0; k < saves.anchors; ++k)
        kinds[0].push_back(binary("anchor", k));
    for (int k = 0; k < saves.blob_calls; ++k)
        kinds[1].push_back(binary("blob", k));
    for (int k = 0; k < saves.array_calls; ++k)
        kinds[2].push_back(binary("array", k));
    for (int k = 0; k < saves.address_calls; ++k) {
        std::string const path = "/files/" + std::to_string(k);
        std::string const body = "fetched " + std::to_string(k);
        server.route(path, [body](Request const&) { return Response { 200, {}, body }; });
        expected.emplace("address-" + std::to_string(k) + ".txt", body);
        kinds[3].push_back(call("address-" + std::to_string(k), "download_file",
            R"({"url":"https://corvana.test)" + path + R"(","filename":"address-)" + std::to_string(k)
                + R"(.txt"})"));
    }
    // The kinds take turns: an anchor, a Blob, an array, an address, an anchor ...
    std::string plan = R"({"parallel":true,"calls":[)";
    std::size_t total = 0;
    // A kind with fewer saves than there are turns simply drops out of the later turns:
    // ThreeBlobSaves orders anchor-0, array-0, address-0, anchor-1, anchor-2, for 5 calls in all.
    int const turns = std::max({ saves.anchors, saves.blob_calls, saves.array_calls, saves.address_calls });
    for (std::size_t turn = 0; turn < static_cast<std::size_t>(turns); ++turn) {
        for (auto const& kind : kinds) {
            if (turn < kind.size())
                plan += (total++ ? "," : "") + kind[turn];
        }
    }
    auto outcomes = run(plan + "]}");
    ASSERT_EQ(outcomes.size(), total);
    for (auto const& [name, outcome] : outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;

    std::set<std::string> names;
    for (auto const& [name, content] : expected)
        names.insert(name);
    // n saves under one name expect same.bin, same-1.bin, up to same-(n-1).bin.
    for (std::size_t i = 0; i < same.size(); ++i)
        names.insert(i == 0 ? "same.bin" : "same-" + std::to_string(i) + ".bin");
    // The anchors' saves end after their clicks have settled.
    wait_for_files(sandbox.downloads(), names);
    auto files = folder_files(sandbox.downloads());
    std::multiset<std::string> landed_same;
    for (auto const& name : names) {
        if (name.starts_with("same"))
            landed_same.insert(files.extract(name).mapped());
    }
    EXPECT_EQ(files, expected) << "every other save under its own name, whole, and nothing more";
    EXPECT_TRUE(landed_same == same) << "the saves under one name each under a free name of its own, whole";
    // Parallel saves may interleave their toasts, so only the counts are checked: one Started and
    // one Saved per save.
    auto const shown = toasts(2 * total);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), started), static_cast<std::ptrdiff_t>(total));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), saved), static_cast<std::ptrdiff_t>(total));
}

// The case's own name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Downloads, DownloadsTogether,
    ::testing::Values(SavesTogether { "ThreeBlobSaves", 3, 0, 1, 1 },
        SavesTogether { "TwentyBlobSavesAmongOthers", 10, 10, 5, 5 }),
    [](auto const& info) { return std::string(info.param.name); });

}
}
