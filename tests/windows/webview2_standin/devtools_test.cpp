/*
 * Tests UiQueue and the DevTools client against a live browser and a frame server whose addresses
 * come from the environment. The fixture connects on the test thread's queue. Its call helper
 * sends, checks that nothing answered inside the call, then pumps this thread's messages until the
 * reply runs and checks which thread ran it. Cases cover ordering across threads and nested loops,
 * flattened sessions, message sizes at each WebSocket length form, listener removal during
 * delivery, protocol errors, teardown with calls pending, bad endpoints, fragmented and ping
 * frames, and ended connections.
 */
#include "devtools.h"
#include "ui_queue.h"

#include "../message_pump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace standin {
namespace {

using namespace std::chrono_literals;
using quarn::win32::testing::pump_until;

// The wrapper's frame server (frame_server.py), ws://127.0.0.1:PORT/frames.
std::string frame_server()
{
    char address[256] = {};
    DWORD const length = GetEnvironmentVariableA("WEBVIEW2_STANDIN_FRAME_SERVER", address, sizeof address);
    // Zero means unset, and a length at or above the buffer size means the value did not fit; both
    // give an empty address.
    return length > 0 && length < sizeof address ? address : "";
}

struct Answer {
    Json result;
    std::string error;
    // The thread the reply ran on, compared with the caller's; 0 when no answer came.
    DWORD thread { 0 };
};

// A client of the browser that the wrapper started, on this thread's UI queue.
class DevToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        queue = UiQueue::create();
        ASSERT_TRUE(queue);
        endpoint = DevTools::endpoint_from_environment();
        ASSERT_FALSE(endpoint.empty()) << "WEBVIEW2_STANDIN_DEVTOOLS is not set";
        devtools = DevTools::connect(endpoint, queue);
        ASSERT_TRUE(devtools);
    }

    // Calls and waits for the answer, which must come on this thread, from its
    // message loop and not inside the call.
    Answer call(std::string const& method, Json params = Json::object(), std::string const& session = {})
    {
        std::optional<Answer> answer;
        devtools->call(method, std::move(params), session, [&](Json const& result, std::string const& error) {
            answer = Answer { result, error, GetCurrentThreadId() };
        });
        EXPECT_FALSE(answer) << method << " was answered inside the call";
        EXPECT_TRUE(pump_until([&] { return answer.has_value(); }, 20s)) << method << " got no answer";
        // After a timeout, the error "no answer" and thread 0 make the caller's own checks fail as
        // well.
        if (!answer)
            return { Json::object(), "no answer", 0 };
        EXPECT_EQ(answer->thread, GetCurrentThreadId());
        return *answer;
    }

    // A fresh page's flattened session.
    std::string attach_page()
    {
        Answer const target = call("Target.createTarget", { { "url", "about:blank" } });
        EXPECT_EQ(target.error, "");
        Answer const attached = call("Target.attachToTarget",
            { { "targetId", target.result.value("targetId", "") }, { "flatten", true } });
        EXPECT_EQ(attached.error, "");
        std::string session = attached.result.value("sessionId", "");
        EXPECT_FALSE(session.empty());
        return session;
    }

    std::shared_ptr<UiQueue> queue;
    std::string endpoint;
    std::shared_ptr<DevTools> devtools;
};

TEST(UiQueue, RunsWorkFromManyThreadsOnItsThreadInOrderAndNeverInsidePost)
{
    auto queue = UiQueue::create();
    ASSERT_TRUE(queue);
    bool ran = false;
    queue->post([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(pump_until([&] { return ran; }, 5s));

    // 4 threads × 2000 posts give 8000 pieces of work; the lock makes taking a number and posting
    // one step, so post order matches number order and seen must read 0 to 7999.
    constexpr int threads = 4;
    constexpr int per_thread = 2000;
    std::mutex order;
    int next = 0;
    std::vector<int> seen;
    std::vector<DWORD> ran_on;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < per_thread; ++i) {
                std::lock_guard lock(order);
                queue->post([&, number = next++] {
                    seen.push_back(number);
                    ran_on.push_back(GetCurrentThreadId());
                });
            }
        });
    }
    for (auto& poster : posters)
        poster.join();
    ASSERT_TRUE(pump_until([&] { return seen.size() == threads * per_thread; }, 20s)) << seen.size();
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], static_cast<int>(i));
    for (DWORD id : ran_on)
        ASSERT_EQ(id, GetCurrentThreadId());
}

// Work that runs a message loop of its own (the program showing a dialog from a
// handler) sees the later work run inside that loop, in order.
TEST(UiQueue, LaterWorkRunsInsideANestedMessageLoop)
{
    auto queue = UiQueue::create();
    ASSERT_TRUE(queue);
    std::vector<int> seen;
    bool nested_saw_later = false;
    // The first work posts 3 and pumps; 2 was posted earlier, so it runs first inside that nested
    // loop, and seen becomes 1, 2, 3 before the nested wait ends.
    queue->post([&] {
        seen.push_back(1);
        queue->post([&] { seen.push_back(3); });
        nested_saw_later = pump_until([&] { return seen.size() == 3; }, 5s);
    });
    queue->post([&] { seen.push_back(2); });
    ASSERT_TRUE(pump_until([&] { return seen.size() == 3; }, 10s));
    EXPECT_TRUE(nested_saw_later);
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3 }));
}

TEST_F(DevToolsTest, TheBrowserAnswersOnTheUiThread)
{
    Answer const version = call("Browser.getVersion");
    EXPECT_EQ(version.error, "");
    EXPECT_NE(version.result.value("product", "").find("Chrome"), std::string::npos) << version.result.dump();
    EXPECT_TRUE(devtools->connected());
}

TEST_F(DevToolsTest, ATargetsFlattenedSessionEvaluates)
{
    std::string const session = attach_page();
    Answer const sum = call("Runtime.evaluate", { { "expression", "6 * 7" } }, session);
    EXPECT_EQ(sum.error, "");
    // The page evaluates 6 * 7, and the value sits at result.result.value; the fallback 0 makes a
    // missing value fail.
    EXPECT_EQ(sum.result["result"].value("value", 0), 42) << sum.result.dump();
}

// Both ways, each of the frame's lengths: 7 bits, 16 bits and 64 bits, up to several
// MiB (the browser's own frames of that size are single or fragmented as it likes).
TEST_F(DevToolsTest, MessagesOfEveryLengthGoBothWays)
{
    std::string const session = attach_page();
    // Lengths on each side of the frame's length forms: 125 is the last 7-bit length, 126 the
    // first 16-bit, 65535 the last 16-bit, 65536 the first 64-bit, and 2 MiB well beyond.
    for (std::size_t const size : { std::size_t { 5 }, std::size_t { 125 }, std::size_t { 126 },
             std::size_t { 65535 }, std::size_t { 65536 }, std::size_t { 2 } << 20 }) {
        SCOPED_TRACE(size);
        std::string const text(size, 'y');
        // The text goes out inside the expression and comes back as the value, so each size
        // travels both ways.
        Answer const echo = call("Runtime.evaluate", { { "expression", "'" + text + "'" } }, session);
        EXPECT_EQ(echo.error, "");
        EXPECT_EQ(echo.result["result"].value("value", ""), text);
    }
    // 3 << 20 is 3 MiB, built by the page, so only the answer is large.
    Answer const large = call("Runtime.evaluate", { { "expression", "'x'.repeat(3 << 20)" } }, session);
    EXPECT_EQ(large.error, "");
    EXPECT_EQ(large.result["result"].value("value", "").size(), std::size_t { 3 } << 20);
}

TEST_F(DevToolsTest, EventsReachListenersOnTheUiThreadInOrder)
{
    std::string const session = attach_page();
    EXPECT_EQ(call("Runtime.enable", Json::object(), session).error, "");
    std::vector<std::string> logged;
    std::vector<DWORD> threads;
    int once_calls = 0;
    int once = 0;
    int const all
        = devtools->listen([&](std::string const& method, Json const& params, std::string const& from) {
              if (method != "Runtime.consoleAPICalled" || from != session)
                  return;
              logged.push_back(params["args"][0].value("value", ""));
              threads.push_back(GetCurrentThreadId());
          });
    // A listener that leaves at its first event and removes the one after it, which
    // is then not called for that event either; the first listener hears them all.
    int later = 0;
    int later_calls = 0;
    // Registered before later, so in the copied list it runs first and removes later before
    // later's turn in the same event.
    once = devtools->listen([&](std::string const& method, Json const&, std::string const&) {
        if (method != "Runtime.consoleAPICalled")
            return;
        ++once_calls;
        devtools->unlisten(once);
        devtools->unlisten(later);
    });
    later = devtools->listen([&](std::string const& method, Json const&, std::string const&) {
        if (method == "Runtime.consoleAPICalled")
            ++later_calls;
    });
    Answer const run = call("Runtime.evaluate",
        { { "expression", "for (let i = 0; i < 50; ++i) console.log('line ' + i)" } }, session);
    EXPECT_EQ(run.error, "");
    // The loop logs 50 lines, giving 50 events that logged must hold in the page's order.
    ASSERT_TRUE(pump_until([&] { return logged.size() == 50; }, 20s)) << logged.size();
    for (std::size_t i = 0; i < logged.size(); ++i)
        EXPECT_EQ(logged[i], "line " + std::to_string(i));
    for (DWORD id : threads)
        EXPECT_EQ(id, GetCurrentThreadId());
    EXPECT_EQ(once_calls, 1);
    devtools->unlisten(all);
    // later was removed during the first event before its turn, so it never ran.
    EXPECT_EQ(later_calls, 0);
}

TEST_F(DevToolsTest, ErrorsOfTheProtocolReachTheReply)
{
    Answer const unknown = call("Nothing.here");
    EXPECT_NE(unknown.error, "");
    EXPECT_TRUE(unknown.result.empty());
    Answer const no_session = call("Runtime.evaluate", { { "expression", "1" } }, "no-such-session");
    EXPECT_NE(no_session.error, "");
    EXPECT_TRUE(devtools->connected());
}

TEST_F(DevToolsTest, EndingTheClientWaitsForNothing)
{
    std::string const session = attach_page();
    bool answered = false;
    // A promise that never settles keeps this call waiting for as long as the client lives.
    devtools->call("Runtime.evaluate",
        { { "expression", "new Promise(() => {})" }, { "awaitPromise", true } }, session,
        [&](Json const&, std::string const&) { answered = true; });
    auto const start = std::chrono::steady_clock::now();
    // Destroying the client must not wait for the pending answer.
    devtools.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Pumps for 300 ms so that any posted work would run; the pending reply must still not be
    // called.
    pump_until([] { return false; }, 300ms);
    EXPECT_FALSE(answered);
}

TEST(DevToolsConnect, AnAddressThatIsNoWebSocketGivesNothing)
{
    auto queue = UiQueue::create();
    std::string const endpoint = DevTools::endpoint_from_environment();
    ASSERT_FALSE(endpoint.empty());
    std::string const authority = endpoint.substr(0, endpoint.find('/', 5));
    std::string const frames = frame_server();
    ASSERT_FALSE(frames.empty());
    // Each must be refused: a non-ws scheme, a missing port, ports given with no browser path, an
    // unknown browser id, the HTTP version path, a path holding CR LF and a header line, and the
    // frame server's wrong-accept path.
    for (std::string const& address : { std::string("http://127.0.0.1:9/"), std::string("ws://127.0.0.1/"),
             std::string("ws://127.0.0.1:1/devtools"), authority + "/devtools/browser/unknown",
             authority + "/json/version", authority + "/devtools/browser/a b\r\nX: y",
             frames.substr(0, frames.rfind('/')) + "/wrong-accept" }) {
        SCOPED_TRACE(address);
        auto const start = std::chrono::steady_clock::now();
        EXPECT_FALSE(DevTools::connect(address, queue));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
}

// The frames a browser seldom sends, from the wrapper's frame server.
class FramesTest : public DevToolsTest {
protected:
    void SetUp() override
    {
        queue = UiQueue::create();
        ASSERT_TRUE(queue);
        connect();
    }

    void connect()
    {
        std::string const address = frame_server();
        ASSERT_FALSE(address.empty()) << "WEBVIEW2_STANDIN_FRAME_SERVER is not set";
        devtools = DevTools::connect(address, queue);
        ASSERT_TRUE(devtools);
    }
};

TEST_F(FramesTest, AMessageInContinuationFramesWithPingsBetweenArrivesWhole)
{
    std::string const text(300'000, 'z');
    constexpr int piece_counts[] = { 1, 2, 40 };
    for (int const pieces : piece_counts) {
        SCOPED_TRACE(pieces);
        // The frame server sends the text back split into the given number of frames, with pings
        // between them.
        Answer const answer = call("Test.fragments", { { "text", text }, { "pieces", pieces } });
        EXPECT_EQ(answer.error, "");
        EXPECT_EQ(answer.result.value("text", ""), text);
    }
    // Every ping answered with its own payload, in order, and every frame masked.
    Answer const heard = call("Test.pongs");
    std::vector<std::string> expected;
    for (int const pieces : piece_counts) {
        // A message in n pieces has n - 1 gaps with one ping each, numbered from 0 per message:
        // none for 1 piece, one for 2, 39 for 40.
        for (int i = 0; i < pieces - 1; ++i)
            expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(heard.result.value("pongs", std::vector<std::string> {}), expected);
    // The fallback -1 makes a missing unmasked count fail; the server must report 0.
    EXPECT_EQ(heard.result.value("unmasked", -1), 0);
}

TEST_F(FramesTest, TheServersCloseAndAFrameAgainstTheProtocolEndTheConnection)
{
    for (char const* method : { "Test.close", "Test.masked" }) {
        SCOPED_TRACE(method);
        // A new connection for each method, because each one ends the connection.
        connect();
        std::optional<std::string> error;
        devtools->call(
            method, Json::object(), {}, [&](Json const&, std::string const& text) { error = text; });
        // The pending reply is answered with close's error once the connection ends.
        ASSERT_TRUE(pump_until([&] { return !devtools->connected(); }, 10s));
        ASSERT_TRUE(error);
        EXPECT_NE(*error, "");
        // After the end, a call is refused through the queue with an error.
        EXPECT_NE(call("Test.pongs").error, "");
    }
}

// Run on a browser of its own: it ends the browser.
TEST_F(DevToolsTest, TheBrowserGoneAnswersEveryCallWithAnError)
{
    std::string const session = attach_page();
    std::optional<std::string> pending_error;
    devtools->call("Runtime.evaluate",
        { { "expression", "new Promise(() => {})" }, { "awaitPromise", true } }, session,
        [&](Json const&, std::string const& error) { pending_error = error; });
    // Closing the browser ends the connection, so close must answer the never-settling call with
    // an error.
    devtools->call("Browser.close", Json::object());
    ASSERT_TRUE(pump_until([&] { return !devtools->connected(); }, 20s));
    ASSERT_TRUE(pending_error);
    EXPECT_NE(*pending_error, "");
    Answer const after = call("Browser.getVersion");
    EXPECT_NE(after.error, "");
    EXPECT_TRUE(after.result.empty());
}

}
}
