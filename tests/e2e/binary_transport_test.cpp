// How a binary save's bytes reach the program: uploaded ahead of the call and claimed by
// a single-use token, or through the bridge's carrier when the page forbids the upload;
// the bytes arrive exact either way, and the endpoint takes nothing from anyone else.
#include "harness/files.h"
#include "harness/session.h"
#include "page_support.h"

#include <gmock/gmock.h>

#include <map>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

// The bytes of pages/binary.js's pattern().
std::string pattern(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + seed + (i >> 11)) & 255);
    return bytes;
}

struct Outcome {
    bool ok;
    std::string error;
};

struct PlanRun {
    std::map<std::string, Outcome> outcomes;
    std::vector<std::string> carried; // how each invocation carried its bytes, in order
    std::vector<std::string> violations; // what the page's Content-Security-Policy blocked
};

// The page reports lists of addresses as one text, separated by blanks.
std::vector<std::string> words(std::string const& text)
{
    std::vector<std::string> list;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

std::string save(std::string const& name, std::string const& params, std::string const& bytes = "")
{
    return R"({"name":")" + name + R"(","command":"download_file_by_binary","args":{"params":)" + params + "}"
        + (bytes.empty() ? "" : R"(,"bytes":)" + bytes) + "}";
}

class BinaryTransport : public Session {
protected:
    // Starts the program on `page`, has pages/binary.js run the calls of `plan` and
    // returns what it reported.
    PlanRun run(std::string const& calls, std::string const& page = "/binary.html")
    {
        server.route("/", [page](Request const&) { return Response::redirect(page); });
        server.route("/plan", [calls](Request const&) {
            Response response;
            response.headers = { { "Content-Type", "application/json" } };
            response.body = R"({"calls":[)" + calls + "]}";
            return response;
        });
        start(corvana);
        PlanRun result;
        auto const count = static_cast<std::size_t>(Json::parse(server.wait_report("done", 60s)).number());
        for (std::size_t i = 0; i < count; ++i) {
            auto const reported = Json::parse(server.wait_report("result"));
            bool const ok = reported["ok"].boolean();
            result.outcomes[reported["name"].string()] = { ok, ok ? "" : reported["error"].string() };
        }
        result.carried = words(Json::parse(server.wait_report("carried")).string());
        result.violations = words(Json::parse(server.wait_report("violations")).string());
        return result;
    }
};

std::string const large_save = save("large", R"({"filename":"large.bin"})",
    R"({"length":8388608,"seed":1,"form":"uint8array","at":"binary"})");

TEST_F(BinaryTransport, BytesInEveryFormArriveExactThroughTheUpload)
{
    auto const run_result = run(large_save + ","
        + save(
            "buffer", R"(["buffer.bin",null])", R"({"length":1048579,"seed":2,"form":"arraybuffer","at":1})")
        + ","
        + save("numbers", R"({"filename":"numbers.bin"})",
            R"({"length":3000,"seed":3,"form":"array","at":"binary"})")
        + "," + save("empty", R"({"filename":"empty.bin","binary":[]})"));
    for (auto const& [name, outcome] : run_result.outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "large.bin", pattern(8 << 20, 1) },
            { "buffer.bin", pattern((1 << 20) + 3, 2) },
            { "numbers.bin", pattern(3000, 3) },
            { "empty.bin", "" },
        }));
    EXPECT_THAT(run_result.carried, ElementsAre("token", "token", "token", "token"));
    EXPECT_THAT(run_result.violations, IsEmpty());
}

TEST_F(BinaryTransport, APageThatForbidsTheUploadStillSaves)
{
    server.route("/forbidding.html", [](Request const&) {
        auto page = Response::html(
            R"(<!doctype html><script src="/report.js"></script><script src="/binary.js"></script><body></body>)");
        page.headers.emplace_back("Content-Security-Policy", "connect-src 'self'");
        return page;
    });
    auto const run_result
        = run(large_save + "," + save("numbers", R"(["numbers.bin",[104,105]])"), "/forbidding.html");
    for (auto const& [name, outcome] : run_result.outcomes)
        EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "large.bin", pattern(8 << 20, 1) }, { "numbers.bin", "hi" } }));
    // Both saves tried the upload first, and then sent their bytes with the call.
    EXPECT_THAT(run_result.violations, ElementsAre(StartsWith("quarn-bytes"), StartsWith("quarn-bytes")));
    EXPECT_THAT(run_result.carried, ElementsAre("typed", "typed"));
}

TEST_F(BinaryTransport, APageThatSendsNoReferrersStillUploads)
{
    server.route("/no-referrer.html", [](Request const&) {
        auto page = Response::html(
            R"(<!doctype html><script src="/report.js"></script><script src="/binary.js"></script><body></body>)");
        page.headers.emplace_back("Referrer-Policy", "no-referrer");
        return page;
    });
    auto const run_result = run(large_save, "/no-referrer.html");
    EXPECT_TRUE(run_result.outcomes.at("large").ok) << run_result.outcomes.at("large").error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> { { "large.bin", pattern(8 << 20, 1) } }));
    EXPECT_THAT(run_result.carried, ElementsAre("token"));
}

TEST_F(BinaryTransport, ATokenClaimsItsBytesOnceAndOnlyItsOwn)
{
    // "TOKEN" is a new token; "token" in a request stands for the one uploaded last.
    auto const upload = [](std::string const& name, std::size_t size) {
        return R"({"name":")" + name + R"(","upload":{"url":"quarn-bytes://upload/TOKEN?offset=0&size=)"
            + std::to_string(size) + R"(","method":"POST","length":1000,"seed":4}})";
    };
    auto const invoke = [](std::string const& name, std::string const& filename, std::string const& token,
                            std::string const& command = "download_file_by_binary") {
        return R"({"name":")" + name + R"(","raw":{"op":"invoke","command":")" + command
            + R"(","args":{"params":{"filename":")" + filename + R"(","binary":[]}},"bytesToken":")" + token
            + R"("}})";
    };
    std::vector<std::string> const calls {
        upload("upload", 1000),
        invoke("first", "once.bin", "token"),
        invoke("second", "twice.bin", "token"),
        invoke("unknown", "unknown.bin", std::string(32, '0')),
        invoke("malformed", "malformed.bin", "../etc/passwd"),
        upload("half", 2000),
        invoke("incomplete", "incomplete.bin", "token"),
        upload("again", 1000),
        invoke("other command", "https://corvana.test/", "token", "download_file"),
        save("out of range", R"({"filename":"bad.bin","binary":[1,256]})"),
        save("negative", R"(["bad.bin",[0,-1]])"),
        save("fraction", R"(["bad.bin",[0,1.5]])"),
    };
    std::string plan;
    for (auto const& call : calls)
        plan += (plan.empty() ? "" : ",") + call;
    auto run_result = run(plan);

    for (std::string name : { "upload", "first", "half", "again" })
        EXPECT_TRUE(run_result.outcomes[name].ok) << name << ": " << run_result.outcomes[name].error;
    std::string const gone = ": it is unknown, used already or expired";
    EXPECT_THAT(run_result.outcomes["second"].error,
        AllOf(StartsWith("No uploaded bytes under the token "), HasSubstr(gone)));
    EXPECT_EQ(run_result.outcomes["unknown"].error,
        "No uploaded bytes under the token " + std::string(32, '0') + gone);
    EXPECT_EQ(run_result.outcomes["malformed"].error,
        "malformed bridge request: `bytesToken` is not an upload token");
    EXPECT_THAT(run_result.outcomes["incomplete"].error, HasSubstr("has not arrived yet"));
    EXPECT_EQ(run_result.outcomes["other command"].error,
        "malformed bridge request: `bytesToken` only comes with download_file_by_binary");
    // An array that holds anything but bytes goes to the native side as it is, which names the element.
    for (auto const& [name, element] : std::map<std::string, std::string> {
             { "out of range", "256" }, { "negative", "-1" }, { "fraction", "1.5" } }) {
        EXPECT_THAT(run_result.outcomes[name].error,
            AllOf(StartsWith("invalid args `params` for command `download_file_by_binary`: "),
                HasSubstr(element)))
            << name;
    }
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> { { "once.bin", pattern(1000, 4) } }));
}

TEST_F(BinaryTransport, TheEndpointTakesOnlyPostsOfNewTokensFromThePageItself)
{
    // "TOKEN" stands for a new token of the page's making.
    std::string const fixed = "quarn-bytes://upload/0123456789abcdef0123456789abcdef?offset=0&size=10";
    struct Case {
        std::string name;
        std::string url;
        std::string method;
        bool taken;
        std::string type {};
    };
    std::vector<Case> const cases {
        { "post", "quarn-bytes://upload/TOKEN?offset=0&size=10", "POST", true },
        { "put", "quarn-bytes://upload/TOKEN?offset=0&size=10", "PUT", false },
        { "get", "quarn-bytes://upload/TOKEN?offset=0&size=10", "GET", false },
        { "upper case", "quarn-bytes://upload/0123456789ABCDEF0123456789ABCDEF?offset=0&size=10", "POST",
            false },
        { "short", "quarn-bytes://upload/0123?offset=0&size=10", "POST", false },
        { "other host", "quarn-bytes://elsewhere/TOKEN?offset=0&size=10", "POST", false },
        { "no size", "quarn-bytes://upload/TOKEN", "POST", false },
        { "larger than its size", "quarn-bytes://upload/TOKEN?offset=0&size=5", "POST", false },
        { "no first part", "quarn-bytes://upload/TOKEN?offset=10&size=20", "POST", false },
        { "over the cap", "quarn-bytes://upload/TOKEN?offset=0&size=999999999999", "POST", false },
        { "typed blob", "quarn-bytes://upload/TOKEN?offset=0&size=10", "POST", false,
            "application/octet-stream" },
        { "first of one token", fixed, "POST", true },
        { "second of one token", fixed, "POST", false },
    };
    std::string calls;
    for (auto const& c : cases)
        calls += R"({"name":")" + c.name + R"(","upload":{"url":")" + c.url + R"(","method":")" + c.method
            + R"(","length":10,"seed":0,"type":")" + c.type + R"("}},)";
    auto run_result = run(calls + R"({"name":"frame","frame":"https://other.test/binary.html"})");
    for (auto const& c : cases)
        EXPECT_EQ(run_result.outcomes[c.name].ok, c.taken)
            << c.name << ": " << run_result.outcomes[c.name].error;
    // A frame of another site inside the page reaches the same web view, and is refused.
    EXPECT_FALSE(run_result.outcomes["frame"].ok);
}

}
}
