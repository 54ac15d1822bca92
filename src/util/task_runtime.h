#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace quarn {

// Runs command tasks on worker threads: each task gets a thread of its own as soon
// as it arrives, so tasks are never queued behind one another (a slow download must
// not hold up the next save).
class TaskRuntime {
public:
    TaskRuntime() = default;
    TaskRuntime(TaskRuntime const&) = delete;
    TaskRuntime& operator=(TaskRuntime const&) = delete;
    // Waits for the tasks still running.
    ~TaskRuntime();

    void spawn(std::function<void()> task);

    std::size_t running() const;
    void wait_idle();
    // Waits at most `limit`; tells whether every task had ended by then.
    bool wait_idle_for(std::chrono::milliseconds limit);

    // Asks the running tasks to stop at their next chance; tasks read the flag.
    void cancel() { m_cancelled = true; }
    std::atomic<bool> const& cancelled() const { return m_cancelled; }

private:
    std::atomic<bool> m_cancelled { false };
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_running { 0 };
};

}
