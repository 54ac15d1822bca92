#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace quarn::shell {

// Adds a script that runs at the start of every matching document, before the page's
// own scripts, in the main world or in the named script world.
void add_user_script(WebKitUserContentManager*, std::string_view source, WebKitUserContentInjectedFrames,
    char const* world = nullptr);

}
