#include "core/bridge/access_rule.h"

#include "core/config/app_location.h"
#include "core/glib_ptr.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quarn {

namespace {

struct ParsedAddress {
    std::string scheme;
    std::string host;
};

std::optional<ParsedAddress> parse_address(std::string_view url)
{
    std::string const text(url);
    GPtr<GUri> const uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    if (!uri)
        return std::nullopt;
    ParsedAddress address;
    address.scheme = g_uri_get_scheme(uri.get());
    if (char const* host = g_uri_get_host(uri.get()))
        address.host = host;
    return address;
}

// Plain http is only trusted where nobody can sit on the path.
bool is_loopback_host(std::string_view host)
{
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

Result<void> refuse(std::string_view page_url)
{
    return fail("Not allowed: the page " + std::string(page_url) + " may not use the page bridge");
}

}

Result<void> check_page_access(
    std::span<RemoteAccessRule const> rules, std::string_view window_label, std::string_view page_url)
{
    auto address = parse_address(page_url);
    if (!address)
        return refuse(page_url);
    if (address->scheme == app_scheme)
        return {};

    bool const secure
        = address->scheme == "https" || (address->scheme == "http" && is_loopback_host(address->host));
    if (!secure)
        return refuse(page_url);

    bool const matched = std::any_of(rules.begin(), rules.end(), [&](RemoteAccessRule const& rule) {
        bool const window_listed
            = std::find(rule.windows.begin(), rule.windows.end(), window_label) != rule.windows.end();
        return window_listed && address->host == rule.domain;
    });
    if (!matched)
        return refuse(page_url);
    return {};
}

}
