#pragma once

#include "core/result.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

namespace quarn::win32 {

// Hands closures to the UI thread from any thread. Copies share one queue; a post
// after the loop has ended is refused and its closure is dropped unrun.
class UiPoster {
public:
    // Queues `work` to run on the UI thread, after everything queued before it from
    // any thread. False when the loop has ended.
    bool post(std::function<void()> work) const;
    // Queues `work` to run on the UI thread once `delay` has passed.
    bool post_after(std::chrono::milliseconds delay, std::function<void()> work) const;

    struct Queue; // shared with the loop's window

private:
    friend class MessageLoop;
    explicit UiPoster(std::shared_ptr<Queue> queue)
        : m_queue(std::move(queue))
    {
    }

    std::shared_ptr<Queue> m_queue;
};

// The Win32 message loop of the UI thread, with a message-only window that runs the
// posted closures: a post locks the queue and, when the queue was empty, wakes the
// window with one PostMessage, which also wakes the modal loops of menus, moves and
// message boxes. Create it, run it and destroy it on the UI thread.
class MessageLoop {
public:
    static Result<std::unique_ptr<MessageLoop>> create();
    MessageLoop(MessageLoop const&) = delete;
    MessageLoop& operator=(MessageLoop const&) = delete;
    // Drops what is still queued, unrun.
    ~MessageLoop();

    UiPoster poster() const { return UiPoster(m_queue); }

    // Dispatches messages and posted closures until quit().
    void run();
    // Ends run() once the present message is handled. Closures still queued are
    // dropped unrun, even those queued before, and later posts are refused: what
    // they would reach is going away.
    void quit();

private:
    MessageLoop(std::shared_ptr<UiPoster::Queue>, HWND window);

    std::shared_ptr<UiPoster::Queue> m_queue;
    HWND m_window; // the message-only window
};

// Dispatches the UI thread's messages until `done` says so, for a call that completes
// asynchronously on this thread but whose caller needs its result first. False when
// the thread was told to quit meanwhile; the quit stays posted for the outer loop.
bool pump_until(std::function<bool()> const& done);
// The same for at most `limit`: false when the time ran out first, or the thread was
// told to quit.
bool pump_until(std::function<bool()> const& done, std::chrono::milliseconds limit);

}
