#pragma once

#include <windows.h>

namespace quarn::win32 {

// A key going down, as the controller's accelerator key event reports it.
struct KeyDown {
    UINT key; // the virtual key
    bool control { false };
    bool shift { false };
    bool alt { false };
};

// Whether the web view's own browser keys leave this press to the page: the page
// scripts' shortcuts, which act on the key's release (Ctrl and =, +, -, 0 zoom the page
// and keep its zoom per site; Ctrl+R reloads; Ctrl+[ and Ctrl+] go back and forward;
// Ctrl+Up and Ctrl+Down scroll to the ends). The runtime answering them as well, on
// the press, would zoom or reload twice; with the page's shortcuts switched off they
// do nothing, as on Linux. The press still reaches the page. Every other browser key
// (Ctrl+F, Ctrl+P, F5, Alt+Left and Alt+Right, Ctrl+Shift+R) stays the runtime's: the
// Linux program answers those itself, and here the runtime does the same.
bool page_owns_key(KeyDown const&);

}
