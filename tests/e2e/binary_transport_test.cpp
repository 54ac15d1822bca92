// How a binary save's bytes reach the program: the bridge's carrier uploads them ahead of
// the call, which claims them by a single-use token, or carries them as base64; the
// bytes arrive exact either way, and the endpoint reads nothing that anyone else sends.
#include "harness/files.h"
#include "harness/session.h"
#include "page_support.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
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
    std::string value; // the JSON text of the value
};

struct PlanRun {
    std::map<std::string, Outcome> outcomes;
    // How each invocation that the page heard on the window carried its bytes, in order.
    std::vector<std::string> carried;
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
            result.outcomes[reported["name"].string()]
                = { ok, ok ? "" : reported["error"].string(), ok ? reported["value"].text() : "" };
        }
        result.carried = words(Json::parse(server.wait_report("carried")).string());
        result.violations = words(Json::parse(server.wait_report("violations")).string());
        return result;
    }
};

std::string const large_save = save("large", R"({"filename":"large.bin"})",
    R"({"length":8388608,"seed":1,"form":"uint8array","at":"binary"})");

TEST_F(BinaryTransport, BytesInEveryFormArriveExact)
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
    // Every form went to the carrier as a typed array on the bridge's own port: the page's
    // window heard none of the bytes.
    EXPECT_THAT(run_result.carried, IsEmpty());
    EXPECT_THAT(run_result.violations, IsEmpty());
}

TEST_F(BinaryTransport, APageThatForbidsConnectionsStillSaves)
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
    // The page's policy governs the page's own scripts, not the carrier's uploads.
    EXPECT_THAT(run_result.violations, IsEmpty());
    EXPECT_THAT(run_result.carried, IsEmpty());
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
    EXPECT_THAT(run_result.carried, IsEmpty());
}

// A call names uploaded bytes by a token, or carries them as base64 in a field of its
// own; a page's scripts can put anything in either, and get a clear error.
TEST_F(BinaryTransport, ACallTakesOnlyBytesItCanName)
{
    auto const carried = [](std::string const& name, std::string const& filename, std::string const& base64) {
        return R"({"name":")" + name
            + R"(","raw":{"op":"invoke","command":"download_file_by_binary","args":{"params":{"filename":")"
            + filename + R"(","binary":[]}},"base64Bytes":")" + base64 + R"("}})";
    };
    auto const invoke = [](std::string const& name, std::string const& filename, std::string const& token,
                            std::string const& command = "download_file_by_binary") {
        return R"({"name":")" + name + R"(","raw":{"op":"invoke","command":")" + command
            + R"(","args":{"params":{"filename":")" + filename + R"(","binary":[]}},"bytesToken":")" + token
            + R"("}})";
    };
    std::string const some_token(32, '0');
    std::vector<std::string> const calls {
        invoke("unknown", "unknown.bin", some_token),
        invoke("malformed", "malformed.bin", "../etc/passwd"),
        invoke("other command", "https://corvana.test/", some_token, "download_file"),
        save("out of range", R"({"filename":"bad.bin","binary":[1,256]})"),
        save("negative", R"(["bad.bin",[0,-1]])"),
        save("fraction", R"(["bad.bin",[0,1.5]])"),
        carried("base64", "hi.txt", "aGk="),
        carried("not base64", "garbage.bin", "aGk!aGk="),
        carried("short", "short.bin", "aGk"),
        carried("loose bits", "loose.bin", "aGl="),
        carried("nul inside", "nul.bin", R"(aGk=\u0000aGk=)"),
        carried("padding inside", "inside.bin", "aGk=aGk="),
    };
    std::string plan;
    for (auto const& call : calls)
        plan += (plan.empty() ? "" : ",") + call;
    auto run_result = run(plan);

    EXPECT_TRUE(run_result.outcomes["base64"].ok) << run_result.outcomes["base64"].error;
    for (std::string name : { "not base64", "short", "loose bits", "nul inside", "padding inside" })
        EXPECT_THAT(run_result.outcomes[name].error,
            StartsWith("malformed bridge request: `base64Bytes`: invalid base64: "))
            << name;
    EXPECT_EQ(run_result.outcomes["unknown"].error,
        "No uploaded bytes under the token " + some_token + ": it is unknown, used already or expired");
    EXPECT_EQ(run_result.outcomes["malformed"].error,
        "malformed bridge request: `bytesToken` is not an upload token");
    EXPECT_EQ(run_result.outcomes["other command"].error,
        "malformed bridge request: `bytesToken` only comes with download_file_by_binary or writeFile");
    // An array that holds anything but bytes goes to the native side as it is, which names the element.
    for (auto const& [name, element] : std::map<std::string, std::string> {
             { "out of range", "256" }, { "negative", "-1" }, { "fraction", "1.5" } }) {
        EXPECT_THAT(run_result.outcomes[name].error,
            AllOf(StartsWith("invalid args `params` for command `download_file_by_binary`: "),
                HasSubstr(element)))
            << name;
    }
    EXPECT_EQ(folder_files(sandbox.downloads()), (std::map<std::string, std::string> { { "hi.txt", "hi" } }));
}

// The endpoint reads the body only of the carrier's own uploads. Whatever a page or a
// frame sends there itself is refused before its body is touched: a Blob body, which
// the web view cannot read without ending the program, first of all. The program keeps
// running, and the next save goes through.
TEST_F(BinaryTransport, TheEndpointReadsNothingThatThePageSendsItself)
{
    std::string const url = "quarn-bytes://upload/TOKEN?offset=0&size=10";
    struct Case {
        std::string name;
        std::string upload; // the fields of the upload call besides its name and url
    };
    std::vector<Case> const cases {
        { "bytes", R"("method":"POST","length":10,"seed":0)" },
        { "untyped blob", R"("method":"POST","length":10,"seed":0,"body":"blob")" },
        { "typed blob",
            R"("method":"POST","length":10,"seed":0,"body":"blob","type":"application/octet-stream")" },
        { "formdata", R"("method":"POST","length":10,"seed":0,"body":"formdata")" },
        { "empty", R"("method":"POST","length":0,"seed":0,"body":"empty")" },
        { "larger than declared", R"("method":"POST","length":20,"seed":0)" },
        { "blob by xhr", R"("method":"POST","length":10,"seed":0,"body":"blob","via":"xhr")" },
        { "guessed key",
            R"("method":"POST","length":10,"seed":0,"body":"blob","accept":")" + std::string(32, '0')
                + R"(")" },
        { "get", R"("method":"GET","length":10,"seed":0)" },
    };
    std::string calls;
    for (auto const& c : cases)
        calls += R"({"name":")" + c.name + R"(","upload":{"url":")" + url + R"(",)" + c.upload + "}},";
    auto run_result = run(calls + R"({"name":"frame","frame":"https://other.test/binary.html"},)"
        + save("after", R"({"filename":"after.bin"})",
            R"({"length":3000,"seed":3,"form":"uint8array","at":"binary"})"));
    for (auto const& c : cases)
        EXPECT_FALSE(run_result.outcomes[c.name].ok) << c.name;
    EXPECT_FALSE(run_result.outcomes["frame"].ok);
    EXPECT_TRUE(run_result.outcomes["after"].ok) << run_result.outcomes["after"].error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> { { "after.bin", pattern(3000, 3) } }));
}

// The page's file access carries large files as binary saves do: off the main loop and
// never as arrays of numbers, so a call made meanwhile is answered first.
TEST_F(BinaryTransport, LargeFilesGoBothWaysWhileOtherCallsAnswer)
{
    std::size_t const size = 20 << 20;
    std::ofstream(sandbox.downloads() / "given.bin", std::ios::binary) << pattern(size, 6);
    auto const length = std::to_string(size);
    auto const run_result = run(R"({"name":"write","write":{"file":"written.bin","length":)" + length
        + R"(,"seed":5}},{"name":"read","read":{"file":"given.bin","length":)" + length + R"(,"seed":6}})");
    EXPECT_TRUE(run_result.outcomes.at("write").ok) << run_result.outcomes.at("write").error;
    EXPECT_TRUE(run_result.outcomes.at("read").ok) << run_result.outcomes.at("read").error;
    EXPECT_EQ(Json::parse(run_result.outcomes.at("read").value),
        Json::parse(R"({"length":)" + length + R"(,"same":true,"typed":true,"order":"name read"})"));
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> {
            { "given.bin", pattern(size, 6) }, { "written.bin", pattern(size, 5) } }));
}

// Sizes at and around the boundaries of memory pages and of the steps in which a write
// is taken arrive exact both ways, and a call made while a large file is written is
// answered before the write ends.
TEST_F(BinaryTransport, FilesInPiecesArriveExactAtEveryBoundary)
{
    std::size_t const piece = 1 << 20;
    std::vector<std::size_t> const sizes { piece, piece + 1, 3 * piece + 12345, 8 * piece + 1 };
    std::string calls;
    std::map<std::string, std::string> expected;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto const length = std::to_string(sizes[i]);
        auto const seed = std::to_string(i + 10);
        auto const file = "piece" + std::to_string(i) + ".bin";
        calls += std::string(i == 0 ? "" : ",") + R"({"name":"write)" + std::to_string(i)
            + R"(","write":{"file":")" + file + R"(","length":)" + length + R"(,"seed":)" + seed
            + R"(,"withName":true}},)" + R"({"name":"read)" + std::to_string(i) + R"(","read":{"file":")"
            + file + R"(","length":)" + length + R"(,"seed":)" + seed + "}}";
        expected[file] = pattern(sizes[i], static_cast<unsigned>(i + 10));
    }
    auto const run_result = run(calls);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        auto const& write = run_result.outcomes.at("write" + std::to_string(i));
        auto const& read = run_result.outcomes.at("read" + std::to_string(i));
        ASSERT_TRUE(write.ok) << write.error;
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(Json::parse(read.value),
            Json::parse(R"({"length":)" + std::to_string(sizes[i])
                + R"(,"same":true,"typed":true,"order":"name read"})"));
    }
    EXPECT_EQ(Json::parse(run_result.outcomes.at("write2").value), Json::parse(R"({"order":"name write"})"));
    EXPECT_EQ(folder_files(sandbox.downloads()), expected);
}

// A write takes a large array in steps: an array that shrinks before the last step is
// refused with an error, leaves no file, and lets go of what was taken of it, so that
// failures without end never stop the next write.
TEST_F(BinaryTransport, AnArrayThatShrinksWhileWrittenLeavesNoFile)
{
    std::string calls;
    for (int i = 0; i < 20; ++i)
        calls += R"({"name":"shrunk)" + std::to_string(i)
            + R"(","write":{"file":"shrunk.bin","length":20971520,"seed":1,"shrinkTo":1000}},)";
    auto const run_result
        = run(calls + R"({"name":"after","write":{"file":"after.bin","length":3,"seed":2}})");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(run_result.outcomes.at("shrunk" + std::to_string(i)).error,
            "The bytes for `shrunk.bin` were taken away while they were written")
            << i;
    EXPECT_TRUE(run_result.outcomes.at("after").ok) << run_result.outcomes.at("after").error;
    EXPECT_EQ(folder_files(sandbox.downloads()),
        (std::map<std::string, std::string> { { "after.bin", pattern(3, 2) } }));
}

TEST_F(BinaryTransport, FilesAboveTheLimitAreRefused)
{
    std::size_t const over = (std::size_t(512) << 20) + 1;
    std::ofstream(sandbox.downloads() / "huge.bin").close();
    fs::resize_file(sandbox.downloads() / "huge.bin", over);
    auto const length = std::to_string(over);
    auto const run_result = run(R"({"name":"read","read":{"file":"huge.bin","length":0,"seed":0}},)"
                                R"({"name":"write","write":{"file":"huge-copy.bin","length":)"
        + length
        + R"(}},)"
          R"({"name":"after","write":{"file":"after.bin","length":3,"seed":1}})");
    std::string const limit = " bytes, and files of the Downloads folder are read and written up to 512 MiB";
    EXPECT_EQ(run_result.outcomes.at("read").error, "`huge.bin` is too large: " + length + limit);
    EXPECT_EQ(run_result.outcomes.at("write").error, "`huge-copy.bin` is too large: " + length + limit);
    EXPECT_TRUE(run_result.outcomes.at("after").ok) << run_result.outcomes.at("after").error;
    EXPECT_EQ(fs::file_size(sandbox.downloads() / "huge.bin"), over);
    EXPECT_FALSE(fs::exists(sandbox.downloads() / "huge-copy.bin"));
    EXPECT_EQ(read_file(sandbox.downloads() / "after.bin"), pattern(3, 1));
}

}
}
