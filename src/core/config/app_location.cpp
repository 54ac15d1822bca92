#include "core/config/app_location.h"

#include "core/glib_ptr.h"

namespace quarn {

Result<std::string> resolve_app_location(std::string_view location)
{
    std::string const origin = std::string(app_origin) + "/";
    if (location == "index.html")
        return origin;

    std::string const reference(location);
    GErrorPtr error;
    GCharPtr const resolved(g_uri_resolve_relative(origin.c_str(), reference.c_str(),
        static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), error.out()));
    if (!resolved)
        return fail("invalid window location `" + reference + "`: " + error.message());
    std::string address(resolved.get());

    GCharPtr const scheme(g_uri_parse_scheme(address.c_str()));
    if (scheme && g_ascii_strcasecmp(scheme.get(), "data") == 0)
        return fail("a window may not load a data address");
    return address;
}

}
