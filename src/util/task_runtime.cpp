/*
 * Counts running tasks under a mutex and signals m_idle when the count returns to zero, which
 * wait_idle and the destructor wait for.
 */
#include "util/task_runtime.h"

#include <thread>

namespace quarn {

TaskRuntime::~TaskRuntime() { wait_idle(); }

void TaskRuntime::spawn(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        // The task is counted before its thread starts, so a wait_idle right after spawn cannot
        // miss it.
        ++m_running;
    }
    // Detached threads capture this, which is why the destructor waits for them.
    std::thread([this, task = std::move(task)] {
        task();
        std::lock_guard lock(m_mutex);
        if (--m_running == 0)
            m_idle.notify_all();
    }).detach();
}

std::size_t TaskRuntime::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void TaskRuntime::wait_idle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

bool TaskRuntime::wait_idle_for(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return m_running == 0; });
}

}
