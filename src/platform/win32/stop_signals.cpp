#include "platform/win32/stop_signals.h"

#include "platform/win32/system_error.h"

#include <atomic>

namespace quarn::win32 {

namespace {

// Posted by the console's handler thread to the hidden window.
constexpr UINT stop_message = WM_APP + 2;

// The hidden window of the one StopSignals object, for the console's handler thread.
std::atomic<HWND> console_target { nullptr };

// How long the system's thread waits after the close, log-off or shut-down event
// for the handler to end the process, since returning lets the system end it at once.
constexpr DWORD close_grace_ms = 4000;

BOOL WINAPI on_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    HWND const target = console_target.load();
    if (!target || !PostMessageW(target, stop_message, 0, 0))
        return FALSE;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(close_grace_ms);
    return TRUE;
}

}

StopSignals::StopSignals(std::function<void()> handler)
    : m_handler(std::move(handler))
{
}

Result<std::unique_ptr<StopSignals>> StopSignals::create(std::function<void()> handler)
{
    std::unique_ptr<StopSignals> signals(new StopSignals(std::move(handler)));
    StopSignals* self = signals.get();
    signals->m_window = QUARN_TRY(HiddenWindow::create([self](UINT message, WPARAM wparam, LPARAM) {
        switch (message) {
        case WM_QUERYENDSESSION:
            return std::optional<LRESULT>(TRUE);
        case WM_ENDSESSION:
            // The process ends once this message is answered: the handler's work
            // must be done by then.
            if (wparam)
                self->m_handler();
            return std::optional<LRESULT>(0);
        case stop_message:
            self->m_handler();
            return std::optional<LRESULT>(0);
        }
        return std::optional<LRESULT>();
    }));
    console_target.store(signals->m_window->handle());
    if (!SetConsoleCtrlHandler(on_console_event, TRUE))
        return fail("cannot follow the console's events: " + system_message(GetLastError()));
    signals->m_console_handler = true;
    return signals;
}

StopSignals::~StopSignals()
{
    if (m_console_handler)
        SetConsoleCtrlHandler(on_console_event, FALSE);
    console_target.store(nullptr);
}

}
