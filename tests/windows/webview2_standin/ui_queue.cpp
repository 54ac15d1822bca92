#include "ui_queue.h"

#include <cstdio>
#include <exception>

namespace standin {

namespace {

constexpr wchar_t class_name[] = L"StandinUiQueue";
constexpr UINT wake_up = WM_APP + 1;

// The module that holds this code: the stand-in's DLL, or a test program linking it.
HINSTANCE own_module()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&own_module), &module);
    return module;
}

void run(std::function<void()> const& work)
{
    // Nothing may unwind through the window procedure into the program's message loop.
    try {
        work();
    } catch (std::exception const& error) {
        std::fprintf(stderr, "webview2-standin: work on the UI thread failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "webview2-standin: work on the UI thread failed\n");
    }
}

}

std::shared_ptr<UiQueue> UiQueue::create()
{
    HINSTANCE const module = own_module();
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        std::fprintf(
            stderr, "webview2-standin: cannot register the UI queue's class (%lu)\n", GetLastError());
        return nullptr;
    }
    std::shared_ptr<UiQueue> queue(new UiQueue);
    queue->m_window
        = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (!queue->m_window) {
        std::fprintf(stderr, "webview2-standin: cannot create the UI queue's window (%lu)\n", GetLastError());
        return nullptr;
    }
    // The class's procedure is DefWindowProcW, so nothing reaches this object before
    // it is in place.
    SetWindowLongPtrW(queue->m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
    SetWindowLongPtrW(queue->m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure));
    return queue;
}

UiQueue::~UiQueue()
{
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
        DestroyWindow(m_window);
    }
}

void UiQueue::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(work));
    if (!m_woken && PostMessageW(m_window, wake_up, 0, 0))
        m_woken = true;
}

LRESULT CALLBACK UiQueue::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == wake_up) {
        // Work may drop the last reference to the queue: it ends once this run has.
        auto* queue = reinterpret_cast<UiQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (auto const self = queue ? queue->weak_from_this().lock() : nullptr)
            self->run_posted();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The work posted before this wake-up, in order; what is posted meanwhile waits for
// the next wake-up, so that the window's other messages (input, painting) are not
// starved by a busy browser. While work remains, a wake-up is posted before the next
// piece runs: work that runs a message loop of its own (a dialog) lets the later work
// run inside that loop, still in order, as the runtime's events reach a program that
// shows a dialog.
void UiQueue::run_posted()
{
    std::size_t left;
    {
        std::lock_guard lock(m_mutex);
        m_woken = false;
        left = m_posted.size();
    }
    for (; left > 0; --left) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty())
                return;
            work = std::move(m_posted.front());
            m_posted.pop_front();
            if (!m_posted.empty() && !m_woken && PostMessageW(m_window, wake_up, 0, 0))
                m_woken = true;
        }
        run(work);
    }
}

}
