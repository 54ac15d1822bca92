#include "core/system/ip_literal.h"

// inet_pton is the same call on both systems; only its header differs.
#ifdef _WIN32
#include <winsock2.h>

#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace quarn {

std::optional<std::vector<std::uint8_t>> parse_ip_literal(std::string const& text)
{
    std::vector<std::uint8_t> bytes(16);
    if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
        bytes.resize(4);
        return bytes;
    }
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1)
        return bytes;
    return std::nullopt;
}

}
