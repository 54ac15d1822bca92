#pragma once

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
};

// The window's action for a key press that the page left to the window (Alt+Left and
// Alt+Right, F5, Ctrl+P, Ctrl+F), or none. Ctrl+R is the page scripts' own reload, on
// the key's release, and stays theirs: the window answering it too would reload twice,
// and with the page's shortcuts switched off it is to do nothing.
std::optional<WindowAction> window_action(Accelerator const& pressed);

// The find bar's count of the matches of what it looks for; `more` when there are
// more than `count`, which is as far as the web view counts.
std::string matches_text(unsigned count, bool more);

}
