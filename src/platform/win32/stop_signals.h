#pragma once

#include "core/result.h"
#include "platform/win32/hidden_window.h"

#include <functional>
#include <memory>

namespace quarn::win32 {

// Calls the handler on the thread that created this object, from its message loop,
// when the session ends (WM_ENDSESSION after the system's WM_QUERYENDSESSION, which
// is granted) or when a console the program is attached to sends Ctrl+C, Ctrl+Break,
// or its close, log-off or shut-down event. The console's events arrive on a thread
// of the system's: they reach the handler as a message posted to a hidden window.
// One object at a time; the console's events go back to the system's default with it.
class StopSignals {
public:
    static Result<std::unique_ptr<StopSignals>> create(std::function<void()> handler);
    StopSignals(StopSignals const&) = delete;
    StopSignals& operator=(StopSignals const&) = delete;
    ~StopSignals();

    HWND window() const { return m_window->handle(); }

private:
    explicit StopSignals(std::function<void()> handler);

    std::function<void()> m_handler;
    std::unique_ptr<HiddenWindow> m_window;
    bool m_console_handler { false };
};

}
