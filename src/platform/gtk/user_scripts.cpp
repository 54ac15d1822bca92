/*
 * Builds a user script from the given source, set to run at document start in the chosen frames,
 * in a named script world when one is given and otherwise in the default world, and adds it to the
 * content manager.
 */
#include "platform/gtk/user_scripts.h"

#include "core/system/glib_ptr.h"

#include <string>

namespace quarn {

// Lets GPtr release a WebKitUserScript by unreferencing it when the pointer goes out of scope.
template<>
struct GRelease<WebKitUserScript> {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};

}

namespace quarn::shell {

void add_user_script(WebKitUserContentManager* manager, std::string_view source,
    WebKitUserContentInjectedFrames frames, char const* world)
{
    // Copied into a std::string because a string_view need not end in a NUL, and WebKit takes a C
    // string.
    std::string const text(source);
    GPtr<WebKitUserScript> const script(world
            ? webkit_user_script_new_for_world(
                text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(
                text.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

}
