#include "core/address_space.h"

#include "core/system/ip_literal.h"

#include <algorithm>

#include <cstdint>
#include <string>

namespace quarn {

namespace {

AddressSpace ipv4_space(std::uint8_t const* a)
{
    if (a[0] == 127 || a[0] == 0)
        return AddressSpace::Local;
    bool const private_network = a[0] == 10 || (a[0] == 172 && (a[1] & 0xf0) == 16)
        || (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) // link-local
        || (a[0] == 100 && (a[1] & 0xc0) == 64) // shared address space of carrier NAT
        || (a[0] == 198 && (a[1] & 0xfe) == 18); // benchmarking networks
    return private_network ? AddressSpace::Private : AddressSpace::Public;
}

AddressSpace ipv6_space(std::uint8_t const* a)
{
    bool const zero_prefix = std::all_of(a, a + 10, [](std::uint8_t b) { return b == 0; });
    if (zero_prefix && a[10] == 0xff && a[11] == 0xff)
        return ipv4_space(a + 12);
    if (zero_prefix && a[10] == 0 && a[11] == 0 && a[12] == 0 && a[13] == 0 && a[14] == 0 && a[15] <= 1)
        return AddressSpace::Local; // :: and ::1
    if ((a[0] & 0xfe) == 0xfc) // unique local
        return AddressSpace::Private;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) // link-local
        return AddressSpace::Private;
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) // the former site-local
        return AddressSpace::Private;
    return AddressSpace::Public;
}

std::string_view describe(AddressSpace space)
{
    switch (space) {
    case AddressSpace::Public:
        return "a public address";
    case AddressSpace::Private:
        return "a private-network address";
    case AddressSpace::Local:
        return "this computer";
    }
    return "";
}

}

std::optional<AddressSpace> address_space(std::string_view address)
{
    // A zone ("fe80::1%eth0") names the interface, not the address.
    auto const bytes = parse_ip_literal(std::string(address.substr(0, address.find('%'))));
    if (!bytes)
        return std::nullopt;
    return bytes->size() == 4 ? ipv4_space(bytes->data()) : ipv6_space(bytes->data());
}

Result<void> RedirectGuard::admit(std::string_view address)
{
    auto const space = address_space(address);
    if (!space)
        return fail("the server's address " + std::string(address) + " is not an IP address");
    if (m_least_private && *space > *m_least_private)
        return fail("a redirect from " + std::string(describe(*m_least_private)) + " to "
            + std::string(describe(*space)) + " (" + std::string(address) + ") was refused");
    if (!m_least_private || *space < *m_least_private)
        m_least_private = space;
    return {};
}

}
