#include "platform/win32/web_origin.h"

#include "core/config/app_location.h"

namespace quarn::win32 {

namespace {

// `address` with `from` (an origin) replaced by `to`, when it starts with that origin
// and the origin ends there; nothing changes otherwise.
std::string swap_origin(std::string_view address, std::string_view from, std::string_view to)
{
    if (!address.starts_with(from))
        return std::string(address);
    std::string_view const rest = address.substr(from.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#')
        return std::string(address); // another host that only begins the same way
    return std::string(to) + std::string(rest);
}

}

std::string to_web_view_address(std::string_view program_address)
{
    return swap_origin(program_address, app_origin, web_view_app_origin);
}

std::string to_program_address(std::string_view web_view_address)
{
    return swap_origin(web_view_address, web_view_app_origin, app_origin);
}

}
