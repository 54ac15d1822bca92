/*
 * Implements the transfer gate and the task runtime. The gate hands out tickets in order and lets
 * only the oldest waiter in, and only while fewer than the capacity run. A Slot gives its place
 * back through leave() when destroyed. The runtime counts its spawned threads under its mutex and
 * wakes idle waiters at zero.
 */
#include "core/task_runtime.h"

#include <algorithm>
#include <thread>

namespace quarn {

TransferGate::Slot::~Slot()
{
    if (m_gate)
        m_gate->leave();
}

std::optional<TransferGate::Slot> TransferGate::enter(Wait const& wait)
{
    std::unique_lock lock(m_mutex);
    std::uint64_t const ticket = m_next_ticket++;
    m_line.push_back(ticket);
    auto const turn = [&] { return m_closed || (m_line.front() == ticket && m_running < m_capacity); };
    bool ready = false;
    if (wait.long_wait) {
        // This first wait ends at long_wait_at. If the turn has not come and no stop was asked,
        // the callback runs unlocked, and the wait then goes on with no deadline.
        ready = m_changed.wait_until(lock, wait.stop, wait.long_wait_at, turn);
        if (!ready && !wait.stop.stop_requested()) {
            lock.unlock();
            wait.long_wait();
            lock.lock();
        }
    }
    if (!ready)
        ready = m_changed.wait(lock, wait.stop, turn);
    // The ticket leaves the line in every outcome (entry, stop or close), so a stopped waiter no
    // longer blocks those behind it.
    m_line.erase(std::find(m_line.begin(), m_line.end(), ticket));
    // The next in line may find a place free too, or be first now that this one has
    // given its place up.
    m_changed.notify_all();
    if (!ready || m_closed)
        return std::nullopt;
    ++m_running;
    return Slot(*this);
}

void TransferGate::leave()
{
    std::lock_guard lock(m_mutex);
    --m_running;
    m_changed.notify_all();
}

void TransferGate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

std::size_t TransferGate::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::size_t TransferGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_line.size();
}

TaskRuntime::~TaskRuntime()
{
    wait_idle();
}

void TaskRuntime::spawn(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    std::thread([this, task = std::move(task)] {
        // The count drops only after the task returns, so wait_idle, and the destructor through
        // it, waits for each detached thread's task to finish.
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
