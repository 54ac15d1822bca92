#pragma once

#include <string_view>

namespace quarn::win32 {

// The program has one window. A new window that the web view is asked for by the user
// (a link opened with Shift or the middle button, a _blank link whose click the page
// stopped before the carrier saw it) opens its web address in the default browser
// instead: http and https only, and never the program's own pages (the address is
// the web view's, as the event reports it), which exist in this window alone.
bool new_window_opens_in_browser(std::string_view web_view_address);

// Whether an item of the web view's context menu, by its name, opens another window
// ("openLinkInNewWindow" and its kin for images, media and tabs): the program has
// none to open, and on Linux these items are taken out too.
bool opens_another_window(std::string_view menu_item_name);

}
