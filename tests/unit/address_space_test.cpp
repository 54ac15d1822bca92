/*
 * Tests address_space, which sorts a literal IP address into Local, Private or Public, and gives
 * nothing for text that is not exactly an address. It also tests RedirectGuard, which admits the
 * hops of a redirect chain one at a time. The guard refuses the first hop that lands in a more
 * private space than an earlier hop, with Local the most private. A refusal's message names both
 * spaces and the refused address.
 */
#include "core/address_space.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(AddressSpace, ClassifiesIPv4AndIPv6Addresses)
{
    using enum AddressSpace;
    struct Case {
        std::string_view address;
        std::optional<AddressSpace> space;
    } const cases[] = {
        { "127.0.0.1", Local },
        { "127.255.255.254", Local },
        { "0.0.0.0", Local }, // reaches this computer on Linux
        { "0.1.2.3", Local },
        { "::1", Local },
        { "::", Local },
        { "10.0.0.1", Private },
        { "10.255.255.255", Private },
        { "172.16.0.1", Private },
        { "172.31.255.255", Private },
        { "172.15.255.255", Public },
        { "172.32.0.0", Public },
        { "192.168.1.1", Private },
        { "192.169.0.1", Public },
        { "169.254.169.254", Private }, // link-local, where cloud metadata services answer
        { "100.64.0.1", Private },
        { "100.127.255.255", Private },
        { "100.128.0.0", Public },
        { "198.18.0.1", Private },
        { "198.19.255.255", Private },
        { "198.20.0.0", Public },
        { "198.51.100.7", Public },
        { "8.8.8.8", Public },
        { "128.0.0.1", Public },
        { "fc00::1", Private },
        { "fd12:3456::1", Private },
        { "fe80::1", Private },
        { "fe80::1%eth0", Private },
        { "febf::1", Private },
        { "fec0::1", Private },
        { "ff02::1", Public },
        { "2001:db8::1", Public },
        { "2606:4700::1111", Public },
        // IPv4 mapped into IPv6 counts as the IPv4 address it carries.
        { "::ffff:127.0.0.1", Local },
        { "::ffff:7f00:1", Local },
        { "::ffff:10.1.2.3", Private },
        { "::ffff:192.168.0.1", Private },
        { "::ffff:8.8.8.8", Public },
        { "::ffff:0.0.0.0", Local },
        { "::2", Public },
        // Not addresses at all.
        { "", std::nullopt },
        { "localhost", std::nullopt },
        { "127.1", std::nullopt },
        { "[::1]", std::nullopt },
        { "256.0.0.1", std::nullopt },
        { "1.2.3.4 ", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(address_space(c.address), c.space) << c.address;
}

TEST(RedirectGuard, NoHopLeadsSomewhereMorePrivateThanTheHopsBefore)
{
    struct Case {
        std::string name;
        std::vector<std::string_view> hops;
        // The hop that is refused, if one is.
        std::optional<std::size_t> refused;
    } const cases[] = {
        { "a link straight to this computer", { "127.0.0.1" }, {} },
        { "a link straight into the local network", { "192.168.1.10" }, {} },
        { "public to public", { "198.51.100.7", "203.0.113.9" }, {} },
        { "public to this computer", { "198.51.100.7", "127.0.0.1" }, 1 },
        { "public to a mapped loopback", { "198.51.100.7", "::ffff:127.0.0.1" }, 1 },
        { "public to the unspecified address", { "198.51.100.7", "0.0.0.0" }, 1 },
        { "public to the local network", { "198.51.100.7", "10.0.0.5" }, 1 },
        { "public to link-local", { "2001:db8::1", "fe80::1" }, 1 },
        { "public to unique local", { "198.51.100.7", "fd00::1" }, 1 },
        { "the local network to this computer", { "10.0.0.5", "::1" }, 1 },
        { "the local network within itself", { "10.0.0.5", "192.168.0.9", "10.0.0.6" }, {} },
        { "this computer to the local network and public", { "127.0.0.1", "10.0.0.5", "198.51.100.7" }, {} },
        { "this computer within itself", { "127.0.0.1", "::1", "127.0.0.2" }, {} },
        { "back home after going public", { "127.0.0.1", "198.51.100.7", "127.0.0.1" }, 2 },
        { "public, then the same host again", { "198.51.100.7", "198.51.100.7" }, {} },
    };
    for (auto const& c : cases) {
        RedirectGuard guard;
        // Each case starts from a new guard, because a guard keeps what its earlier hops reached.
        for (std::size_t hop = 0; hop < c.hops.size(); ++hop) {
            auto admitted = guard.admit(c.hops[hop]);
            // `refused` is an optional compared with a plain index. When it is empty, the
            // comparison is true for every hop, so every hop must then be admitted.
            EXPECT_EQ(admitted.ok(), c.refused != hop) << c.name << ", hop " << hop;
            // Once a hop is refused, the remaining hops of that case are not tried.
            if (!admitted)
                break;
        }
    }
}

TEST(RedirectGuard, SaysWhereTheRefusedRedirectLed)
{
    RedirectGuard guard;
    ASSERT_TRUE(guard.admit("198.51.100.7").ok());
    auto refused = guard.admit("127.0.0.1");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "a redirect from a public address to this computer (127.0.0.1) was refused");
    RedirectGuard from_network;
    ASSERT_TRUE(from_network.admit("10.0.0.5").ok());
    EXPECT_EQ(from_network.admit("169.254.169.254").ok(), true);
    EXPECT_EQ(from_network.admit("::1").error(),
        "a redirect from a private-network address to this computer (::1) was refused");
}

}
}
