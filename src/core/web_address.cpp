/*
 * Turns address text into a WebAddress through parse_uri, and from that derives an origin string
 * and whether the desktop browser may open the address. Both origin_of and the text overload of
 * opens_in_browser parse the text again on every call. Both treat a parse failure as no origin or
 * as a refusal.
 */
#include "core/web_address.h"

#include "core/system/uri.h"

#include <utility>

namespace quarn {

Result<WebAddress> parse_web_address(std::string_view text)
{
    // A C string would end at the NUL and name another address than the one given.
    if (text.find('\0') != std::string_view::npos)
        return fail("The address holds a NUL character");
    auto uri = parse_uri(text);
    if (!uri)
        return fail(uri.error());
    // Only the presence of userinfo and of a fragment is kept, not their text.
    WebAddress parts;
    parts.scheme = std::move(uri->scheme);
    parts.host = std::move(uri->host);
    parts.port = uri->port;
    parts.has_userinfo = uri->userinfo.has_value();
    parts.path = std::move(uri->path);
    parts.query = std::move(uri->query);
    parts.has_fragment = uri->fragment.has_value();
    return parts;
}

std::optional<std::string> origin_of(std::string_view address)
{
    auto const parts = parse_web_address(address);
    if (!parts || parts->host.empty())
        return std::nullopt;
    // Built by appending: GCC 12 misreads a chain of concatenations as overlapping copies.
    bool const literal = parts->host.find(':') != std::string::npos;
    std::string origin = parts->scheme;
    origin.append("://").append(literal ? "[" : "").append(parts->host).append(literal ? "]" : "");
    bool const default_port
        = (parts->scheme == "http" && parts->port == 80) || (parts->scheme == "https" && parts->port == 443);
    if (parts->port > 0 && !default_port)
        origin.append(":").append(std::to_string(parts->port));
    return origin;
}

bool opens_in_browser(WebAddress const& address)
{
    return address.scheme == "http" || address.scheme == "https" || address.scheme == "mailto"
        || address.scheme == "tel";
}

bool opens_in_browser(std::string_view address)
{
    auto const parts = parse_web_address(address);
    return parts && opens_in_browser(*parts);
}

}
