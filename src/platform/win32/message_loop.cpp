/*
 * Backs UiPoster and MessageLoop with one shared Queue. `post` appends a closure under the mutex
 * and, when no wake-up is pending, posts `run_posted` to the message-only window. That window's
 * procedure then drains the queue on the UI thread. `post_after` queues a closure that starts a
 * window timer on the UI thread and files the work under the timer's id; WM_TIMER kills the timer
 * and runs that work once. `close` clears the window handle so later posts are refused, and drops
 * queued and timed work. The `pump_until` functions dispatch messages in nested loops and put back
 * any WM_QUIT they take.
 */
#include "platform/win32/message_loop.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace quarn::win32 {

namespace {

// In the WM_APP range, which the system leaves to the program.
constexpr UINT run_posted = WM_APP + 1;
constexpr wchar_t window_class[] = L"CorvanaUiQueue";

}

struct UiPoster::Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    HWND window { nullptr }; // null once the loop has ended
    // Keeps at most one `run_posted` in flight. `drain` clears it under the lock when it finds the
    // queue empty, so the next post sends a fresh one.
    bool woken { false }; // a wake-up message is on its way
    // Delayed work by the id of its timer on the queue's window; UI thread only.
    std::map<UINT_PTR, std::function<void()>> timers;
    // Ids start at 1 and only grow, so a new timer never reuses the id of one still waiting.
    UINT_PTR last_timer { 0 };

    // Runs what is queued, one closure at a time and outside the lock, so that a
    // closure may post again; stops as soon as the loop has ended.
    void drain()
    {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex);
                // Clearing `woken` in the same locked section that saw the queue empty means a
                // post arriving just after finds it false and sends a new wake-up; otherwise its
                // work could sit with no message to run it.
                if (!window || work.empty()) {
                    woken = false;
                    return;
                }
                next = std::move(work.front());
                work.pop_front();
            }
            next();
        }
    }

    void close()
    {
        // Swapped out under the lock and destroyed at the end of `close`, after the lock is
        // released, so the closures' captures are destroyed without the mutex held.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex);
            window = nullptr;
            dropped.swap(work);
        }
        // `timers` is touched only on the UI thread, so it is cleared outside the lock. Timers
        // already set still fire, find no entry and are killed.
        timers.clear();
    }
};

bool UiPoster::post(std::function<void()> work) const
{
    std::lock_guard lock(m_queue->mutex);
    if (!m_queue->window)
        return false;
    m_queue->work.push_back(std::move(work));
    // For example, three posts from other threads before the UI thread wakes: the first sends
    // `run_posted` and sets `woken`, the other two only append, and one `drain` runs all three in
    // order.
    if (!m_queue->woken) {
        if (!PostMessageW(m_queue->window, run_posted, 0, 0)) {
            // Taken back out so that a failed post leaves nothing queued that no message would
            // run.
            m_queue->work.pop_back();
            return false;
        }
        m_queue->woken = true;
    }
    return true;
}

bool UiPoster::post_after(std::chrono::milliseconds delay, std::function<void()> work) const
{
    // Clamped to SetTimer's range before the UINT cast, so a zero or negative delay becomes
    // USER_TIMER_MINIMUM and a huge one USER_TIMER_MAXIMUM instead of wrapping.
    auto const milliseconds = static_cast<UINT>(
        std::clamp<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    // The timer is set from the UI thread, where `timers` and `last_timer` live, so `post_after`
    // keeps the queue's order and is refused in the same way once the loop has ended.
    return post([queue = m_queue, milliseconds, work = std::move(work)]() mutable {
        HWND window = nullptr;
        {
            std::lock_guard lock(queue->mutex);
            window = queue->window;
        }
        UINT_PTR const id = ++queue->last_timer;
        // If the loop ended before this ran, or SetTimer fails, the work is dropped and never
        // runs.
        if (window && SetTimer(window, id, milliseconds, nullptr))
            queue->timers.emplace(id, std::move(work));
    });
}

namespace {

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* queue = reinterpret_cast<UiPoster::Queue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == run_posted) {
        if (queue)
            queue->drain();
        return 0;
    }
    if (message == WM_TIMER) {
        // Killed at its first WM_TIMER, before the work runs, so each timer fires once.
        KillTimer(window, wparam);
        if (!queue)
            return 0;
        auto found = queue->timers.find(wparam);
        if (found == queue->timers.end())
            return 0;
        // Moved out of the map and erased before it runs, so the work survives if it calls quit
        // and `close` clears the map under it.
        auto work = std::move(found->second);
        queue->timers.erase(found);
        work();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}

Result<std::unique_ptr<MessageLoop>> MessageLoop::create()
{
    HINSTANCE const instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = queue_procedure;
    type.hInstance = instance;
    type.lpszClassName = window_class;
    // Already registered counts as success, so a second loop in the process still starts.
    if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(
            "cannot register the UI queue's window class (error " + std::to_string(GetLastError()) + ")");
    HWND const window
        = CreateWindowExW(0, window_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window)
        return fail("cannot create the UI queue's window (error " + std::to_string(GetLastError()) + ")");
    auto queue = std::make_shared<UiPoster::Queue>();
    queue->window = window;
    // The user data holds a raw pointer; the MessageLoop's shared_ptr keeps the queue alive until
    // its destructor clears the pointer.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
    return std::unique_ptr<MessageLoop>(new MessageLoop(std::move(queue), window));
}

MessageLoop::MessageLoop(std::shared_ptr<UiPoster::Queue> queue, HWND window)
    : m_queue(std::move(queue))
    , m_window(window)
{
}

MessageLoop::~MessageLoop()
{
    // Closed first, so posts from other threads are refused before the window goes; the pointer is
    // then cleared so that late messages find no queue.
    m_queue->close();
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
}

void MessageLoop::run()
{
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Also covers a WM_QUIT that did not come from `quit`, so posts after the loop has ended are
    // refused.
    m_queue->close();
}

void MessageLoop::quit()
{
    m_queue->close();
    PostQuitMessage(0);
}

bool pump_until(std::function<bool()> const& done)
{
    MSG message;
    while (!done()) {
        BOOL const got = GetMessageW(&message, nullptr, 0, 0);
        // A result of 0 means WM_QUIT was taken off the queue, so it is posted again with its exit
        // code for the outer loop. A result of -1 is an error and returns false without reposting.
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

bool pump_until(std::function<bool()> const& done, std::chrono::milliseconds limit)
{
    // A fixed deadline, so time spent dispatching counts against the limit.
    auto const end = std::chrono::steady_clock::now() + limit;
    MSG message;
    while (!done()) {
        auto const now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        // Rounded up, so 0.4 ms left waits 1 ms rather than 0 and the loop does not spin before
        // the deadline.
        auto const left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        // Sleeps until a message arrives or the time left passes. MWMO_INPUTAVAILABLE also returns
        // for input already in the queue that was seen but not removed.
        MsgWaitForMultipleObjectsEx(
            0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        // Drains what is available before waiting again, and checks `done` between messages so it
        // stops as soon as the result is in.
        while (!done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // PeekMessageW returns WM_QUIT like any other message; it is put back for the outer
            // loop.
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}
