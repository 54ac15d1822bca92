#include "platform/win32/message_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn::win32 {
namespace {

std::unique_ptr<MessageLoop> make_loop()
{
    auto loop = MessageLoop::create();
    EXPECT_TRUE(loop.ok()) << (loop.ok() ? "" : loop.error());
    return std::move(*loop);
}

// Several threads post at once; a lock around "take a number, post" fixes the order
// of the posts, which the UI thread must see unchanged.
TEST(MessageLoop, RunsClosuresFromManyThreadsInTheOrderTheyWerePosted)
{
    auto loop = make_loop();
    constexpr int threads = 4;
    constexpr int per_thread = 500;
    std::mutex order;
    int next = 0;
    std::vector<int> seen;
    std::vector<DWORD> ran_on;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, poster = loop->poster()] {
            for (int i = 0; i < per_thread; ++i) {
                std::lock_guard lock(order);
                int const number = next++;
                ASSERT_TRUE(poster.post([&, number] {
                    seen.push_back(number);
                    ran_on.push_back(GetCurrentThreadId());
                    if (seen.size() == threads * per_thread)
                        loop->quit();
                }));
            }
        });
    }
    loop->run();
    for (auto& poster : posters)
        poster.join();
    ASSERT_EQ(seen.size(), std::size_t { threads * per_thread });
    for (std::size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], static_cast<int>(i));
    for (DWORD id : ran_on)
        ASSERT_EQ(id, GetCurrentThreadId());
}

TEST(MessageLoop, NothingRunsOnceTheLoopIsToldToEnd)
{
    auto loop = make_loop();
    auto poster = loop->poster();
    bool later_ran = false;
    bool queued_ran = false;
    bool accepted_after_quit = true;
    poster.post([&] {
        loop->quit();
        accepted_after_quit = poster.post([&] { later_ran = true; });
    });
    poster.post([&] { queued_ran = true; });
    loop->run();
    EXPECT_FALSE(accepted_after_quit);
    EXPECT_FALSE(later_ran);
    EXPECT_FALSE(queued_ran);
    EXPECT_FALSE(poster.post([&] { later_ran = true; }));

    // Whatever is still in the thread's message queue finds nothing to run.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_FALSE(later_ran);
}

// A task thread may outlive the loop: its posts are refused, and what it posted is
// released, not run.
TEST(MessageLoop, APosterThatOutlivesTheLoopIsRefused)
{
    auto loop = make_loop();
    auto poster = loop->poster();
    auto held = std::make_shared<int>(0);
    ASSERT_TRUE(poster.post([held] { ++*held; }));
    loop.reset();
    EXPECT_EQ(held.use_count(), 1);
    bool ran = false;
    std::thread([&] { EXPECT_FALSE(poster.post([&] { ran = true; })); }).join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(*held, 0);
}

TEST(MessageLoop, DelayedClosuresRunOnceTheirTimeHasCome)
{
    auto loop = make_loop();
    auto poster = loop->poster();
    std::vector<int> order;
    auto const start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration late {};
    ASSERT_TRUE(poster.post_after(std::chrono::milliseconds(200), [&] {
        order.push_back(2);
        late = std::chrono::steady_clock::now() - start;
        loop->quit();
    }));
    ASSERT_TRUE(poster.post_after(std::chrono::milliseconds(20), [&] { order.push_back(1); }));
    bool dropped_ran = false;
    ASSERT_TRUE(poster.post_after(std::chrono::seconds(30), [&] { dropped_ran = true; }));
    loop->run();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_GE(late, std::chrono::milliseconds(190));
    EXPECT_FALSE(dropped_ran);
    EXPECT_FALSE(poster.post_after(std::chrono::milliseconds(1), [] {}));
}

// What the shell does while it waits for the web view: messages and posted closures
// go on; a quit ends the wait and stays for the outer loop.
TEST(MessageLoop, PumpingWaitsForTheCompletionAndLeavesAQuitPosted)
{
    auto loop = make_loop();
    bool done = false;
    ASSERT_TRUE(loop->poster().post([&] { done = true; }));
    EXPECT_TRUE(pump_until([&] { return done; }));

    PostQuitMessage(3);
    EXPECT_FALSE(pump_until([] { return false; }));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

// The end of the process waits for the web view's close this way: never past its limit.
TEST(MessageLoop, PumpingWithALimitEndsAtTheCompletionOrAtTheLimit)
{
    auto loop = make_loop();
    bool done = false;
    ASSERT_TRUE(loop->poster().post_after(std::chrono::milliseconds(50), [&] { done = true; }));
    EXPECT_TRUE(pump_until([&] { return done; }, std::chrono::seconds(5)));

    auto const start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pump_until([] { return false; }, std::chrono::milliseconds(300)));
    auto const waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));

    PostQuitMessage(4);
    EXPECT_FALSE(pump_until([] { return false; }, std::chrono::seconds(5)));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 4u);
}

}
}
