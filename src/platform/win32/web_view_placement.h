#pragma once

#include <windows.h>

#include <optional>

namespace quarn::win32 {

// What the controller is told of its window: whether the web view is visible, and
// the bounds it fills when it is.
struct WebViewPlacement {
    bool visible { false };
    std::optional<RECT> bounds; // none: the bounds it had stay
};

// The web view is visible only in a window that is shown and not minimized, and has
// a client area: a hidden or minimized page stops rendering and its document becomes
// hidden (visibilitychange), as in a browser's tab in the background. A minimized
// window has an empty client area, which the web view is never given: it keeps the
// bounds it comes back to.
WebViewPlacement web_view_placement(bool shown, bool minimized, RECT const& client);

}
