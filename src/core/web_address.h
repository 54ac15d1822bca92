#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The parts of an absolute address, kept as written (percent escapes stay escaped);
// the scheme in lower case.
struct WebAddress {
    std::string scheme;
    std::string host; // empty when the address has none
    int port { -1 }; // -1 when the address names none
    bool has_userinfo { false };
    std::string path;
    std::optional<std::string> query;
    bool has_fragment { false };
};

// An absolute address in its parts; the error says why `text` is not one.
Result<WebAddress> parse_web_address(std::string_view text);

// "scheme://host[:port]" of an address, the port only when it is not the scheme's
// default; nothing for an address without a host.
std::optional<std::string> origin_of(std::string_view address);

// Whether the desktop's default browser may be handed the address: web, mail and
// telephone addresses, nothing that could start a local program or open a local file.
bool opens_in_browser(WebAddress const&);
bool opens_in_browser(std::string_view address);

}
