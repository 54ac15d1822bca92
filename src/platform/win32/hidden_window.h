#pragma once

#include "core/result.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>

namespace quarn::win32 {

// A top-level window that is never shown: it receives the notification-area icon's
// messages, the hot key's WM_HOTKEY and the end of the session. It is not a
// message-only window, which would miss the broadcasts ("TaskbarCreated") and the
// session-end messages. What the handler leaves unanswered goes to DefWindowProcW.
// Create, use and destroy it on the thread that runs the message loop.
class HiddenWindow {
public:
    using Handler = std::function<std::optional<LRESULT>(UINT message, WPARAM, LPARAM)>;

    static Result<std::unique_ptr<HiddenWindow>> create(Handler);
    HiddenWindow(HiddenWindow const&) = delete;
    HiddenWindow& operator=(HiddenWindow const&) = delete;
    ~HiddenWindow();

    HWND handle() const { return m_window; }

private:
    explicit HiddenWindow(Handler);
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);

    Handler m_handler;
    HWND m_window { nullptr };
};

}
