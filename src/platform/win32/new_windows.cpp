/*
 * Decides which new windows the web view is asked for go to the default browser, and which
 * context-menu items would open another window.
 */
#include "platform/win32/new_windows.h"

#include "core/web_address.h"
#include "platform/win32/web_origin.h"

namespace quarn::win32 {

bool new_window_opens_in_browser(std::string_view web_view_address)
{
    auto const address = parse_web_address(web_view_address);
    if (!address || (address->scheme != "http" && address->scheme != "https") || address->host.empty())
        return false;
    // A public http or https page from any other origin goes to the browser.
    return origin_of(web_view_address) != web_view_app_origin;
}

bool opens_another_window(std::string_view menu_item_name)
{
    // Both tests must hold, so "openLinkInNewWindow" counts while "saveLinkInNewWindow" or
    // "openLink" does not.
    return menu_item_name.starts_with("open") && menu_item_name.find("InNew") != std::string_view::npos;
}

}
