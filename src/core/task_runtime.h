#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace quarn {

// Bounds how many network transfers run at once. Those beyond the bound wait, in the
// order they asked, until one ends: a page that starts a hundred downloads gets them
// all, a few at a time, and a server sees no more connections than the bound.
class TransferGate {
public:
    static constexpr std::size_t default_capacity = 6;

    // Holds one place among the running transfers until it is destroyed.
    class Slot {
    public:
        Slot(Slot&& other) noexcept
            : m_gate(std::exchange(other.m_gate, nullptr))
        {
        }
        Slot& operator=(Slot&&) = delete;
        ~Slot();

    private:
        friend class TransferGate;
        explicit Slot(TransferGate& gate)
            : m_gate(&gate)
        {
        }
        TransferGate* m_gate;
    };

    explicit TransferGate(std::size_t capacity = default_capacity)
        : m_capacity(capacity == 0 ? 1 : capacity)
    {
    }
    TransferGate(TransferGate const&) = delete;
    TransferGate& operator=(TransferGate const&) = delete;

    // How a transfer waits for its place. A stop request gives the place in line up,
    // and those behind move on; `long_wait`, when given, is called once (on the waiting
    // thread, outside the gate's lock) if the transfer is still waiting at `long_wait_at`.
    struct Wait {
        std::stop_token stop;
        std::chrono::steady_clock::time_point long_wait_at;
        std::function<void()> long_wait;
    };

    // Waits for a free place, behind those that asked before; nothing once the gate
    // is closed, whether before or while waiting, or once the wait's stop is requested.
    std::optional<Slot> enter(Wait const& = {});
    // Turns away every transfer still waiting and every later one.
    void close();

    std::size_t running() const;
    // Transfers waiting for a place, while the gate is open.
    std::size_t waiting() const;

private:
    void leave();

    std::size_t const m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::size_t m_running { 0 };
    std::uint64_t m_next_ticket { 0 };
    std::deque<std::uint64_t> m_line; // the tickets of the waiting transfers, first first
    bool m_closed { false };
};

// Runs command tasks on worker threads: each task gets a thread of its own as soon
// as it arrives, so tasks are never queued behind one another (a slow download must
// not hold up the next save). The network transfers among them take turns through
// the runtime's transfer gate.
class TaskRuntime {
public:
    explicit TaskRuntime(std::size_t transfer_capacity = TransferGate::default_capacity)
        : m_transfers(transfer_capacity)
    {
    }
    TaskRuntime(TaskRuntime const&) = delete;
    TaskRuntime& operator=(TaskRuntime const&) = delete;
    // Waits for the tasks still running.
    ~TaskRuntime();

    void spawn(std::function<void()> task);

    std::size_t running() const;
    void wait_idle();
    // Waits at most `limit`; tells whether every task had ended by then.
    bool wait_idle_for(std::chrono::milliseconds limit);

    // Asks the running tasks to stop at their next chance; tasks read the flag, and
    // those waiting for a transfer place are turned away.
    void cancel()
    {
        m_cancelled = true;
        m_transfers.close();
    }
    std::atomic<bool> const& cancelled() const { return m_cancelled; }
    TransferGate& transfers() { return m_transfers; }

private:
    std::atomic<bool> m_cancelled { false };
    TransferGate m_transfers;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_running { 0 };
};

}
