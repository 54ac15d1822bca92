#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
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

struct GateRun {
    std::size_t most_at_once;
    std::vector<int> entry_order;
};

// Queues `transfers` transfers at a gate that starts full, one after the other so
// that their order is known, then frees the gate and lets them all run.
GateRun run_through_gate(std::size_t capacity, int transfers)
{
    TransferGate gate(capacity);
    std::vector<TransferGate::Slot> held;
    for (std::size_t i = 0; i < capacity; ++i)
        held.push_back(*gate.enter());

    std::mutex mutex;
    std::size_t inside = 0;
    GateRun run { 0, {} };
    std::vector<std::thread> threads;
    for (int i = 0; i < transfers; ++i) {
        threads.emplace_back([&, i] {
            auto slot = gate.enter();
            if (!slot)
                return;
            {
                std::lock_guard lock(mutex);
                run.most_at_once = std::max(run.most_at_once, ++inside);
                run.entry_order.push_back(i);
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
    EXPECT_EQ(gate.running(), 0u);
    EXPECT_EQ(gate.waiting(), 0u);
    return run;
}

TEST(TransferGate, NoMoreThanTheCapacityRunAndTheRestEnterInTurn)
{
    auto const three = run_through_gate(3, 8);
    EXPECT_LE(three.most_at_once, 3u);
    auto entered = three.entry_order;
    std::sort(entered.begin(), entered.end());
    EXPECT_EQ(entered, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));

    // One at a time, the order of entry is the order of asking.
    auto const one = run_through_gate(1, 8);
    EXPECT_EQ(one.most_at_once, 1u);
    EXPECT_EQ(one.entry_order, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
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

// A transfer whose wait is stopped gives its place in line up: the one behind it is
// first then, and enters as soon as a place frees.
TEST(TransferGate, AStoppedWaitLeavesTheLineAndThoseBehindMoveOn)
{
    TransferGate gate(1);
    auto held = gate.enter();
    ASSERT_TRUE(held);
    std::stop_source first_stop;
    std::atomic<bool> first_entered { true };
    std::thread first([&] { first_entered = gate.enter({ first_stop.get_token(), {}, {} }).has_value(); });
    while (gate.waiting() < 1)
        std::this_thread::sleep_for(1ms);
    std::atomic<bool> second_entered { false };
    std::thread second([&] { second_entered = gate.enter().has_value(); });
    while (gate.waiting() < 2)
        std::this_thread::sleep_for(1ms);

    first_stop.request_stop();
    first.join();
    EXPECT_FALSE(first_entered);
    EXPECT_EQ(gate.waiting(), 1u);
    held.reset();
    second.join();
    EXPECT_TRUE(second_entered);
    EXPECT_EQ(gate.running(), 0u);
    EXPECT_EQ(gate.waiting(), 0u);
}

// The long wait is told once, and only to a transfer that still waits by then.
TEST(TransferGate, ALongWaitIsToldOnceAndOnlyWhenItCame)
{
    TransferGate gate(1);
    std::atomic<int> told { 0 };
    auto const soon = [&] {
        return TransferGate::Wait { {}, std::chrono::steady_clock::now() + 50ms, [&] { ++told; } };
    };
    // A free place: no wait at all.
    auto held = gate.enter(soon());
    ASSERT_TRUE(held);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(told, 0);

    std::atomic<bool> entered { false };
    std::thread waiting([&] { entered = gate.enter(soon()).has_value(); });
    while (told == 0)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(entered);
    held.reset();
    waiting.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(told, 1);
}

}
}
