#include "core/bridge/access_rule.h"

#include "core/config/app_location.h"
#include "core/web_address.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quarn {

namespace {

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
    auto address = parse_web_address(page_url);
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
