/*
 * Tells the web view its placement: visible over the client area, or hidden with its bounds kept.
 */
#include "platform/win32/web_view_placement.h"

namespace quarn::win32 {

WebViewPlacement web_view_placement(bool shown, bool minimized, RECT const& client)
{
    bool const has_area = client.right > client.left && client.bottom > client.top;
    if (!shown || minimized || !has_area)
        return {};
    return { true, client };
}

}
