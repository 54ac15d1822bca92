#include "util/task_runtime.h"

#include <gtest/gtest.h>

#include <thread>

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

}
}
