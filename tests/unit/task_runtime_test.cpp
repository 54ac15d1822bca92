#include "util/task_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, ABoundedWaitGivesUpOnATaskThatRunsOnAndSeesItEnd)
{
    TaskRuntime runtime;
    // Runs until it is told to stop, as a download does until it is cancelled.
    runtime.spawn([&] {
        while (!runtime.cancelled())
            std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(runtime.wait_idle_for(20ms));
    runtime.cancel();
    EXPECT_TRUE(runtime.wait_idle_for(30s));
    EXPECT_EQ(runtime.running(), 0u);
}

TEST(TransferGate, NoMoreThanTheCapacityRunAndTheRestEnterInTurn)
{
    constexpr std::size_t capacity = 3;
    constexpr int transfers = capacity + 5;
    TransferGate gate(capacity);
    // The gate starts full, so that every transfer queues in a known order.
    std::vector<TransferGate::Slot> held;
    for (std::size_t i = 0; i < capacity; ++i)
        held.push_back(*gate.enter());
    EXPECT_EQ(gate.running(), capacity);

    std::mutex mutex;
    std::size_t inside = 0;
    std::size_t most = 0;
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < transfers; ++i) {
        threads.emplace_back([&, i] {
            auto slot = gate.enter();
            ASSERT_TRUE(slot);
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++inside);
                order.push_back(i);
            }
            std::this_thread::sleep_for(5ms);
            std::lock_guard lock(mutex);
            --inside;
        });
        while (gate.waiting() < static_cast<std::size_t>(i + 1))
            std::this_thread::sleep_for(1ms);
    }
    held.clear();
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(most, capacity);
    std::vector<int> expected(transfers);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(gate.running(), 0u);
    EXPECT_EQ(gate.waiting(), 0u);
}

TEST(TransferGate, CancellingTheRuntimeTurnsAwayTheWaitingAndLaterTransfers)
{
    TaskRuntime runtime(1);
    auto held = runtime.transfers().enter();
    ASSERT_TRUE(held);
    std::atomic<bool> turned_away { false };
    runtime.spawn([&] { turned_away = !runtime.transfers().enter(); });
    while (runtime.transfers().waiting() == 0)
        std::this_thread::sleep_for(1ms);
    runtime.cancel();
    EXPECT_TRUE(runtime.wait_idle_for(30s));
    EXPECT_TRUE(turned_away);
    EXPECT_FALSE(runtime.transfers().enter());
}

}
}
