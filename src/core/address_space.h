#pragma once

#include "core/result.h"

#include <optional>
#include <string_view>

namespace quarn {

// Where an address leads, from the open internet to this very computer. The order
// matters: each space is more private than the ones before it.
enum class AddressSpace {
    Public,
    Private, // a private network: 10/8, 172.16/12, 192.168/16, link-local, fc00::/7 ...
    Local, // this computer: loopback, and the unspecified address that reaches it
};

// The space of a numeric IPv4 or IPv6 address ("192.0.2.7", "::1", "::ffff:10.0.0.1",
// "fe80::1%eth0"); an IPv4 address mapped into IPv6 counts as itself. Nothing when the
// text is not an address.
std::optional<AddressSpace> address_space(std::string_view address);

// Follows the addresses one request reaches, hop by hop along its redirects. The
// first hop may lead anywhere (an intranet page links to its own servers); after it,
// no hop may lead into a space more private than every hop before: a public server
// must not send a download on to this computer or the local network, where it would
// read what a local service answers.
class RedirectGuard {
public:
    // Admits the next hop, given the address it connected to, or says why not.
    Result<void> admit(std::string_view address);

private:
    std::optional<AddressSpace> m_least_private;
};

}
