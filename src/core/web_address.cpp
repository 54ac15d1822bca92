#include "core/web_address.h"

#include "core/glib_ptr.h"

namespace quarn {

Result<WebAddress> parse_web_address(std::string_view text)
{
    // A C string would end at the NUL and name another address than the one given.
    if (text.find('\0') != std::string_view::npos)
        return fail("The address holds a NUL character");
    std::string const address(text);
    GErrorPtr error;
    GPtr<GUri> const uri(g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, error.out()));
    if (!uri)
        return fail(error.message());
    WebAddress parts;
    parts.scheme = g_uri_get_scheme(uri.get());
    if (char const* host = g_uri_get_host(uri.get()))
        parts.host = host;
    parts.port = g_uri_get_port(uri.get());
    parts.has_userinfo = g_uri_get_userinfo(uri.get()) != nullptr;
    parts.path = g_uri_get_path(uri.get());
    if (char const* query = g_uri_get_query(uri.get()))
        parts.query = query;
    parts.has_fragment = g_uri_get_fragment(uri.get()) != nullptr;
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
