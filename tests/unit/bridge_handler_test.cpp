/*
 * Drives BridgeHandler the way the transport would: each call goes through parse_bridge_call and
 * then to handle, together with a fake window and a reply callback. The services are lambdas that
 * record commands, serve uploads once each from a map, and queue file tasks and delayed tasks so
 * tests decide when they run. The tests cover window and program calls, access checks that come
 * before anything else, commands passed on with their byte attachment, rules for attachments, and
 * file reads and writes kept to the Downloads folder and done only on file tasks. They also cover
 * failure when that folder cannot be found.
 */
#include "app/bridge/bridge_handler.h"
#include "core/bridge/base64.h"
#include "core/json/json_writer.h"
#include "core/path_text.h"
#include "environment_fixture.h"
#include "fake_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace quarn {
namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// The page the fake window commits, and the default sender of each call; its host is listed in
// remote_access.
constexpr std::string_view page = "https://corvana.example/app/";
// Two upload tokens of 32 characters. Only token_a is ever stored, so claiming token_b always
// fails.
std::string const token_a(32, 'a');
std::string const token_b(32, 'b');

WindowOptions labelled(std::string label)
{
    WindowOptions options;
    options.label = std::move(label);
    return options;
}

// A handler over a fake window, with a real Downloads folder and file tasks that run
// only when the test lets them.
class BridgeHandlerTest : public ::testing::Test {
protected:
    // remote_access lists only the label "quarn" for the host, and the fake window carries that
    // label, so its committed page passes the access check.
    BridgeHandlerTest()
    {
        config.product_name = "Corvana";
        config.version = "1.2.3";
        config.remote_access = { { "corvana.example", { "quarn" } } };
        window.access = PageAccess(config.remote_access, "quarn");
        window.access.committed(std::string(page));

        BridgeServices services;
        services.config = &config;
        services.invoke = [this](Invocation invocation) { invocations.push_back(std::move(invocation)); };
        services.downloads_dir = [this]() -> Result<std::filesystem::path> { return downloads.path(); };
        // A claim removes the entry, so each token serves one call; a second claim gets "No upload
        // under".
        services.claim_upload = [this](std::string_view token) -> Result<Bytes> {
            auto found = uploads.find(std::string(token));
            if (found == uploads.end())
                return fail("No upload under " + std::string(token));
            auto bytes = std::move(found->second);
            uploads.erase(found);
            return bytes;
        };
        // Tasks are queued instead of run, so a test can see that nothing is written or answered
        // during handle itself.
        services.run_file_task
            = [this](std::function<void()> task) { file_tasks.push_back(std::move(task)); };
        // Delayed tasks are only recorded with their delay and never run.
        services.run_later = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            later.emplace_back(delay, std::move(task));
        };
        handler = std::make_unique<BridgeHandler>(application, std::move(services));
    }

    // Hands a call to the handler as the transport would, runs the file tasks it
    // started, and returns its answer; nothing when it never answered.
    std::optional<Result<BridgeValue>> call(
        std::string_view json, CarriedBytes carried = {}, std::string_view sender = page)
    {
        // answers counts the replies so the check below can require at most one.
        std::optional<Result<BridgeValue>> answer;
        int answers = 0;
        handler->handle(
            window, parse_bridge_call(json, carried, std::string(sender)), [&](Result<BridgeValue> value) {
                ++answers;
                answer = std::move(value);
            });
        // File tasks run after handle returns, so reads and writes finish within call. Commands
        // are settled through Invocation::reply, which nothing calls here, so they return nullopt.
        run_file_tasks();
        EXPECT_LE(answers, 1) << json;
        return answer;
    }
    // The JSON text of a successful answer, or the error text.
    std::string outcome(std::string_view json, CarriedBytes carried = {}, std::string_view sender = page)
    {
        auto answer = call(json, carried, sender);
        if (!answer)
            return "(no answer)";
        // A success gives the BridgeValue's JSON text; a failure gives its message prefixed with
        // "error: ".
        return answer->ok() ? (*answer)->text : "error: " + answer->error();
    }
    void run_file_tasks()
    {
        // Loops until the queue is empty, so a task queued by another task also runs. Each task is
        // removed before it runs, because running it may push onto the vector.
        while (!file_tasks.empty()) {
            auto task = std::move(file_tasks.front());
            file_tasks.erase(file_tasks.begin());
            task();
        }
    }
    std::string downloaded(std::string const& name)
    {
        // Reads the whole file in binary; a file that is absent reads as an empty string.
        std::ifstream file(downloads.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    ShellConfig config;
    testing::TemporaryFolder downloads;
    testing::FakeApplication application;
    testing::FakeWindow window { labelled("quarn") };
    std::vector<Invocation> invocations;
    std::map<std::string, Bytes> uploads;
    std::vector<std::function<void()>> file_tasks;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;
    std::unique_ptr<BridgeHandler> handler;
};

// The cases run in order on one window, so isFullscreen answers false before setFullscreen and
// true after it.
TEST_F(BridgeHandlerTest, AnswersTheWindowAndProgramCalls)
{
    struct Case {
        std::string_view json;
        std::string_view answer;
    } const cases[] = {
        { R"({"op":"getName"})", R"("Corvana")" },
        { R"({"op":"getVersion"})", R"("1.2.3")" },
        { R"({"op":"isFullscreen"})", "false" },
        { R"({"op":"setFullscreen","flag":true})", "null" },
        { R"({"op":"isFullscreen"})", "true" },
        { R"({"op":"startDragging"})", "null" },
        { R"({"op":"open","url":"https://corvana.example/help"})", "null" },
        { R"({"op":"open","url":"mailto:help@corvana.example"})", "null" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(outcome(c.json), c.answer) << c.json;
    EXPECT_TRUE(window.fullscreen);
    EXPECT_EQ(window.fullscreen_cause, FullScreenCause::Page);
    EXPECT_EQ(window.drags, 1);
    EXPECT_EQ(application.opened,
        (std::vector<std::string> { "https://corvana.example/help", "mailto:help@corvana.example" }));
}

// A refused call does nothing at all: no command, no file, no browser, no window change.
TEST_F(BridgeHandlerTest, RefusesCallsThePageMayNotMake)
{
    // Each case commits its own page before calling. The sender must match the committed page's
    // site ("frame of another site"), a subdomain or plain http counts as a different page, and an
    // empty commit refuses everything.
    struct Case {
        std::string_view name;
        std::string_view committed;
        std::string_view json;
        std::string_view sender;
        std::string_view error;
    } const cases[] = {
        { "other host", "https://evil.test/", R"({"op":"setFullscreen","flag":true})", "https://evil.test/",
            "Not allowed: the page https://evil.test/ may not use the page bridge" },
        { "subdomain", "https://www.corvana.example/", R"({"op":"startDragging"})",
            "https://www.corvana.example/",
            "Not allowed: the page https://www.corvana.example/ may not use the page bridge" },
        { "no secure context", "http://corvana.example/", R"({"op":"writeFile","name":"a","bytes":[1]})",
            "http://corvana.example/",
            "Not allowed: the page http://corvana.example/ may not use the page bridge" },
        { "no page yet", "", R"({"op":"getName"})", "",
            "Not allowed: the page  may not use the page bridge" },
        // The access check comes first: a page that may not call learns nothing of the parser.
        { "malformed from another host", "https://evil.test/", R"({"op":"nonsense"})", "https://evil.test/",
            "Not allowed: the page https://evil.test/ may not use the page bridge" },
        { "frame of another site", page, R"({"op":"setFullscreen","flag":true})",
            "https://evil.test/frame.html", "Not allowed: the document https://evil.test/frame.html" },
        { "plugin command", page, R"({"op":"invoke","command":"plugin:fs|write_file","args":{}})", page,
            "Not allowed by the scope" },
        { "local file in the browser", page, R"({"op":"open","url":"file:///usr/bin/xterm"})", page,
            "Not allowed to open file:///usr/bin/xterm" },
        { "no address", page, R"({"op":"open","url":"corvana.example"})", page,
            "Not an absolute address: corvana.example" },
        { "malformed", page, R"({"op":"readFile"})", page, "missing field `name` in request `readFile`" },
    };
    // All cases share one fixture, so the checks after the loop prove that no refused call had any
    // effect.
    for (auto const& c : cases) {
        window.access.committed(std::string(c.committed));
        EXPECT_THAT(outcome(c.json, {}, c.sender), HasSubstr(std::string("error: ") + std::string(c.error)))
            << c.name;
    }
    EXPECT_TRUE(invocations.empty());
    EXPECT_TRUE(application.opened.empty());
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.drags, 0);
    EXPECT_TRUE(std::filesystem::is_empty(downloads.path()));
}

// The same page is refused in a window whose label remote_access does not list for that host.
TEST_F(BridgeHandlerTest, WindowsNotListedForTheHostAreRefused)
{
    testing::FakeWindow other { labelled("other") };
    other.access = PageAccess(config.remote_access, "other");
    other.access.committed(std::string(page));
    std::optional<Result<BridgeValue>> answer;
    handler->handle(other, parse_bridge_call(R"({"op":"getName"})", {}, std::string(page)),
        [&](Result<BridgeValue> value) { answer = std::move(value); });
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_THAT(answer->error(), HasSubstr("may not use the page bridge"));

    // The program's own pages may call from any window.
    other.access.committed("quarn://app/index.html");
    handler->handle(other, parse_bridge_call(R"({"op":"getName"})", {}, "quarn://app/index.html"),
        [&](Result<BridgeValue> value) { answer = std::move(value); });
    ASSERT_TRUE(answer && answer->ok()) << answer->error();
    EXPECT_EQ((*answer)->text, R"("Corvana")");
}

// A command is passed on with its attachment, either claimed from a token or decoded from base64,
// or with none. handle then gives no answer until the command replies.
TEST_F(BridgeHandlerTest, HandsCommandsOnWithTheirAttachment)
{
    uploads[token_a] = { 1, 2, 3 };
    std::string const binary_save = R"({"op":"invoke","command":"download_file_by_binary",)"
                                    R"("args":{"params":{"filename":"a.bin","binary":[]}}})";
    struct Case {
        std::string_view json;
        CarriedBytes carried;
        std::optional<Bytes> attachment;
    } const cases[] = {
        { R"({"op":"invoke","command":"download_file","args":{"params":{"url":"u","filename":"f"}}})", {},
            std::nullopt },
        { binary_save, { .token = token_a }, Bytes { 1, 2, 3 } },
        { binary_save, { .base64 = "AAH/" }, Bytes { 0, 1, 255 } },
        { binary_save, {}, std::nullopt },
    };
    for (auto const& c : cases) {
        invocations.clear();
        EXPECT_EQ(outcome(c.json, c.carried), "(no answer)") << c.json;
        ASSERT_EQ(invocations.size(), 1u) << c.json;
        EXPECT_EQ(invocations[0].attachment, c.attachment) << c.json;
    }
    // invocations now holds only the last case: the binary save with nothing attached. Its
    // arguments are passed on as the JSON text of args.
    EXPECT_EQ(invocations[0].command, "download_file_by_binary");
    EXPECT_EQ(invocations[0].arguments_json, R"({"params":{"filename":"a.bin","binary":[]}})");

    // The command's own outcome settles the call.
    std::vector<std::string> answers;
    // A successful reply answers null, and a failed reply answers with its error text unchanged.
    for (auto outcome : { Result<void>(), Result<void>(fail("Network Error: refused")) }) {
        invocations.clear();
        handler->handle(window, parse_bridge_call(binary_save, {}, std::string(page)),
            [&](Result<BridgeValue> value) { answers.push_back(value ? value->text : value.error()); });
        ASSERT_EQ(invocations.size(), 1u);
        invocations[0].reply(outcome);
    }
    EXPECT_EQ(answers, (std::vector<std::string> { "null", "Network Error: refused" }));
}

// Every refusal here happens before the token is claimed, so token_a is still stored afterwards.
// The first write claims it, and the second write with that token fails.
TEST_F(BridgeHandlerTest, RefusesAttachmentsThatCannotBeUsed)
{
    uploads[token_a] = { 1 };
    struct Case {
        std::string_view json;
        CarriedBytes carried;
        std::string_view error;
    } const cases[] = {
        { R"({"op":"getName"})", { .token = token_a },
            "`bytesToken` only comes with download_file_by_binary or writeFile" },
        { R"({"op":"invoke","command":"download_file","args":{}})", { .base64 = "AQ==" },
            "`base64Bytes` only comes with download_file_by_binary or writeFile" },
        { R"({"op":"writeFile","name":"a","bytes":[]})", { .base64 = "AQ=", .token = {} },
            "`base64Bytes`: invalid base64" },
        { R"({"op":"writeFile","name":"a","bytes":[]})", { .token = "../etc" },
            "`bytesToken` is not an upload token" },
        { R"({"op":"writeFile","name":"a","bytes":[]})", { .base64 = "AQ==", .token = token_a },
            "both `base64Bytes` and `bytesToken`" },
        // Never uploaded, or claimed already.
        { R"({"op":"writeFile","name":"a","bytes":[]})", { .token = token_b }, "No upload under" },
    };
    for (auto const& c : cases)
        EXPECT_THAT(outcome(c.json, c.carried), HasSubstr(std::string(c.error))) << c.json;
    EXPECT_TRUE(std::filesystem::is_empty(downloads.path()));
    EXPECT_TRUE(invocations.empty());

    EXPECT_EQ(outcome(R"({"op":"writeFile","name":"a","bytes":[]})", { .token = token_a }), "null");
    EXPECT_THAT(outcome(R"({"op":"writeFile","name":"b","bytes":[]})", { .token = token_a }),
        HasSubstr("No upload under"));
}

// Each write source, inline bytes, base64 or an upload token, must produce the same file contents.
TEST_F(BridgeHandlerTest, WritesAndReadsFilesInDownloadsOnlyOnFileTasks)
{
    uploads[token_a] = { 'u', 'p' };
    struct Case {
        std::string name;
        std::string_view json;
        CarriedBytes carried;
        std::string_view content;
    } const cases[] = {
        { "inline.txt", R"({"op":"writeFile","name":"inline.txt","bytes":[104,105]})", {}, "hi" },
        { "base64.txt", R"({"op":"writeFile","name":"base64.txt","bytes":[]})", { .base64 = "Ymk=" }, "bi" },
        { "uploaded.txt", R"({"op":"writeFile","name":"uploaded.txt","bytes":[]})", { .token = token_a },
            "up" },
    };
    for (auto const& c : cases) {
        // The write waits for its file task: nothing is answered or written on the caller's turn.
        std::optional<Result<BridgeValue>> answer;
        handler->handle(window, parse_bridge_call(c.json, c.carried, std::string(page)),
            [&](Result<BridgeValue> value) { answer = std::move(value); });
        EXPECT_FALSE(answer) << c.name;
        EXPECT_FALSE(std::filesystem::exists(downloads.path() / c.name));
        ASSERT_EQ(file_tasks.size(), 1u);
        run_file_tasks();
        ASSERT_TRUE(answer && answer->ok()) << c.name;
        EXPECT_EQ(downloaded(c.name), c.content);
    }

    // An absolute path inside Downloads names the same entry.
    std::string absolute;
    json::write_string(absolute, path_to_utf8(downloads.path() / "inline.txt"));
    auto read = call(R"({"op":"readFile","name":)" + absolute + "}");
    ASSERT_TRUE(read && read->ok()) << read->error();
    EXPECT_EQ((*read)->kind, BridgeValue::Kind::Json);
    // The token sits after the 10 characters of {"token":" and is 32 characters long.
    auto const token = (*read)->text.substr(10, 32);
    EXPECT_EQ((*read)->text, R"({"token":")" + token + R"(","size":2})");
    // Reading registers one delayed task whose delay is longer than read_lifetime.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_GT(later[0].first, BridgeHandler::read_lifetime);

    // Offset 0 returns the whole two-byte file as base64, and because that is the last part, the
    // token is released.
    auto part = call(R"({"op":"readPart","token":")" + token + R"(","offset":0})");
    ASSERT_TRUE(part && part->ok()) << part->error();
    EXPECT_EQ((*part)->kind, BridgeValue::Kind::String);
    EXPECT_EQ((*part)->text, encode_base64(Bytes { 'h', 'i' }));
    // The last part let the file go.
    EXPECT_THAT(outcome(R"({"op":"readPart","token":")" + token + R"(","offset":0})"),
        HasSubstr("No file is being read under the token"));

    // Paths that climb out of Downloads, absolute paths elsewhere, subfolders, ".." and a name
    // that is not there all fail, and no subfolder is created.
    for (std::string_view outside :
        { R"({"op":"readFile","name":"../secret"})", R"({"op":"readFile","name":"/etc/passwd"})",
            R"({"op":"writeFile","name":"sub/a.txt","bytes":[1]})",
            R"({"op":"writeFile","name":"..","bytes":[1]})", R"({"op":"readFile","name":"missing.txt"})" })
        EXPECT_THAT(outcome(outside), HasSubstr("error: ")) << outside;
    EXPECT_FALSE(std::filesystem::exists(downloads.path() / "sub"));
}

// These services set only config, downloads_dir and run_file_task. Both a read and a write answer
// with downloads_dir's error text unchanged.
TEST_F(BridgeHandlerTest, FailsWhenTheDownloadsFolderCannotBeMade)
{
    handler = std::make_unique<BridgeHandler>(application, [&] {
        BridgeServices services;
        services.config = &config;
        services.downloads_dir = []() -> Result<std::filesystem::path> { return fail("No home folder"); };
        services.run_file_task
            = [this](std::function<void()> task) { file_tasks.push_back(std::move(task)); };
        return services;
    }());
    EXPECT_EQ(outcome(R"({"op":"readFile","name":"a"})"), "error: No home folder");
    EXPECT_EQ(outcome(R"({"op":"writeFile","name":"a","bytes":[]})"), "error: No home folder");
}

}
}
