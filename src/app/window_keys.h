#pragma once

#include "app/platform.h"
#include "core/config/accelerator.h"

#include <optional>
#include <string>

namespace quarn {

// What a browser window does on its own keys, and what the program's window does too.
enum class WindowAction {
    Back,
    Forward,
    Reload,
    Print,
    Find,
    ToggleFullScreen,
    LeaveFullScreen,
};

// The window's full screen as its keys see it, from what the program asked of the
// window and what the window manager made of it. F11 enters and leaves it; Escape
// leaves one that F11 or the page's bridge entered, as in a browser, but not one the
// window opened in, nor one that nobody here asked for (the desktop's own, or the web
// view's for an element of the page, which answers Escape itself).
class FullScreenState {
public:
    // The program asks the window to enter full screen; the window manager's word
    // follows.
    void asked(FullScreenCause);
    // The window manager has put the window in full screen or taken it out.
    void changed(bool full_screen);

    bool full_screen() const { return m_cause.has_value(); }
    bool escape_leaves() const { return m_cause == FullScreenCause::Key || m_cause == FullScreenCause::Page; }

private:
    std::optional<FullScreenCause> m_asked; // not yet reported by the window manager
    std::optional<FullScreenCause> m_cause; // while the window is in full screen
};

// The window's action for a key press that the page left to the window (Alt+Left and
// Alt+Right, F5, Ctrl+P, Ctrl+F, F11, and Escape in a full screen that it leaves), or
// none. Ctrl+R is the page scripts' own reload, on the key's release, and stays
// theirs: the window answering it too would reload twice, and with the page's
// shortcuts switched off it is to do nothing.
std::optional<WindowAction> window_action(Accelerator const& pressed, FullScreenState const&);

// The find bar's count of the matches of what it looks for; `more` when there are
// more than `count`, which is as far as the web view counts.
std::string matches_text(unsigned count, bool more);

}
