/*
 * Implements the URI parsing and resolving of uri.h with GLib's GUri. Each call copies its views
 * into owned strings, because GLib takes NUL-terminated text. The GUri or the resolved string is
 * released through unique_ptr on every path out.
 */
#include "core/system/uri.h"

#include <glib.h>

#include <memory>

namespace quarn {

namespace {

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, UriUnref>;

// Frees the GError it is given and keeps its message. A null error still gives a generic
// description, so a failure always has some text.
std::string take_message(GError* error)
{
    std::string message = error ? error->message : "not a valid address";
    if (error)
        g_error_free(error);
    return message;
}

}

Result<UriParts> parse_uri(std::string_view text)
{
    std::string const owned(text);
    GError* error = nullptr;
    // G_URI_FLAGS_ENCODED makes the getters return parts as written, percent escapes kept, as
    // UriParts promises for the path.
    UriPointer uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &error));
    if (!uri)
        return fail(take_message(error));
    UriParts parts;
    parts.scheme = g_uri_get_scheme(uri.get());
    if (char const* host = g_uri_get_host(uri.get()))
        parts.host = host;
    parts.port = g_uri_get_port(uri.get());
    if (char const* userinfo = g_uri_get_userinfo(uri.get()))
        parts.userinfo = userinfo;
    parts.path = g_uri_get_path(uri.get());
    if (char const* query = g_uri_get_query(uri.get()))
        parts.query = query;
    if (char const* fragment = g_uri_get_fragment(uri.get()))
        parts.fragment = fragment;
    return parts;
}

Result<std::string> resolve_uri(std::string_view base, std::string_view reference)
{
    std::string const owned_base(base);
    std::string const owned_reference(reference);
    GError* error = nullptr;
    std::unique_ptr<char, decltype(&g_free)> resolved(
        g_uri_resolve_relative(owned_base.c_str(), owned_reference.c_str(),
            static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), &error),
        g_free);
    if (!resolved)
        return fail(take_message(error));
    return std::string(resolved.get());
}

}
