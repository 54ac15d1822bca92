/*
 * Resolves a window's location into a loadable address under the program's origin, then parses the
 * result to refuse any address whose scheme is data.
 */
#include "core/config/app_location.h"

#include "core/system/uri.h"

namespace quarn {

Result<std::string> resolve_app_location(std::string_view location)
{
    std::string const origin = std::string(app_origin) + "/";
    if (location == "index.html")
        return origin;

    auto address = resolve_uri(origin, location);
    if (!address)
        return fail("invalid window location `" + std::string(location) + "`: " + address.error());
    // The scheme is checked after resolving, so the refusal covers the final address.
    auto const parts = parse_uri(*address);
    if (parts && parts->scheme == "data")
        return fail("a window may not load a data address");
    return address;
}

}
