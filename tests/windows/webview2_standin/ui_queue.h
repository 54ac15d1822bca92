#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace standin {

// Work handed from any thread to the thread that made the queue (the program's UI
// thread), run there from its message loop in the order posted, as the runtime calls
// its handlers. A message-only window of the stand-in receives the wake-ups.
class UiQueue : public std::enable_shared_from_this<UiQueue> {
public:
    // On the UI thread.
    static std::shared_ptr<UiQueue> create();
    UiQueue(UiQueue const&) = delete;
    UiQueue& operator=(UiQueue const&) = delete;
    ~UiQueue();

    // From any thread; dropped once the queue is gone.
    void post(std::function<void()> work);

private:
    UiQueue() = default;
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
    void run_posted();

    HWND m_window { nullptr };
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_posted;
    // A wake-up is in the window's message queue (at most one is).
    bool m_woken { false };
};

}
