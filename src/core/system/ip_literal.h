#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The bytes of an IP address in its usual text form ("192.0.2.1", "2001:db8::1"),
// read by the system's own inet_pton: 4 for IPv4, 16 for IPv6, none for anything else.
std::optional<std::vector<std::uint8_t>> parse_ip_literal(std::string const& text);

}
