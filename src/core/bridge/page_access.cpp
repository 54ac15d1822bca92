#include "core/bridge/page_access.h"

#include "core/bridge/access_rule.h"
#include "core/glib_ptr.h"

#include <cstring>

namespace quarn {

PageAccess::PageAccess(std::vector<RemoteAccessRule> rules, std::string window_label)
    : m_rules(std::move(rules))
    , m_label(std::move(window_label))
{
}

Result<void> PageAccess::check() const
{
    return check_page_access(m_rules, m_label, m_address);
}

Result<void> PageAccess::check_sender(std::string_view sender) const
{
    QUARN_TRY_VOID(check());
    auto const page = origin_of(m_address);
    if (!page || origin_of(sender) != page)
        return fail("Not allowed: the document " + std::string(sender) + " is not the page " + m_address
            + " that may use the page bridge");
    return {};
}

std::optional<std::string> origin_of(std::string_view address)
{
    std::string const text(address);
    GPtr<GUri> const uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri)
        return std::nullopt;
    std::optional<std::string> origin;
    char const* host = g_uri_get_host(uri.get());
    if (host && *host) {
        // Built by appending: GCC 12 misreads a chain of concatenations as overlapping copies.
        std::string const scheme = g_uri_get_scheme(uri.get());
        bool const literal = std::strchr(host, ':') != nullptr;
        std::string built = scheme;
        built.append("://").append(literal ? "[" : "").append(host).append(literal ? "]" : "");
        int const port = g_uri_get_port(uri.get());
        bool const default_port = (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
        if (port > 0 && !default_port)
            built.append(":").append(std::to_string(port));
        origin = std::move(built);
    }
    return origin;
}

}
