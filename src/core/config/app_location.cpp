#include "core/config/app_location.h"

#include <glib.h>

namespace quarn {

Result<std::string> resolve_app_location(std::string_view location)
{
    std::string const origin = std::string(app_origin) + "/";
    if (location == "index.html")
        return origin;

    std::string const reference(location);
    GError* error = nullptr;
    char* resolved = g_uri_resolve_relative(origin.c_str(), reference.c_str(),
        static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error);
    if (!resolved) {
        std::string reason = "invalid window location `" + reference + "`: " + error->message;
        g_error_free(error);
        return fail(std::move(reason));
    }
    std::string address(resolved);
    g_free(resolved);

    char* scheme = g_uri_parse_scheme(address.c_str());
    bool const is_data = scheme && g_ascii_strcasecmp(scheme, "data") == 0;
    g_free(scheme);
    if (is_data)
        return fail("a window may not load a data address");
    return address;
}

}
