#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace quarn::win32::testing {

// Runs the thread's messages until `done` holds or `limit` has passed; answers `done`.
inline bool pump_until(std::function<bool()> const& done, std::chrono::milliseconds limit)
{
    auto const end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return done();
}

}
