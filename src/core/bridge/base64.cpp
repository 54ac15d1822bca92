/*
 * Converts bytes to and from standard padded base64. The encoder packs each three bytes into a
 * 24-bit group and writes four six-bit indices into the alphabet. The decoder maps characters back
 * through a table built at compile time, rebuilding the groups. It refuses a length not divisible
 * by four, any character outside the alphabet and padding whose unused low bits are not zero.
 */
#include "core/bridge/base64.h"

#include <array>

namespace quarn {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character of the alphabet; 64 for every other character.
constexpr std::array<std::uint8_t, 256> values = [] {
    std::array<std::uint8_t, 256> table {};
    table.fill(64);
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}();

}

std::string encode_base64(std::span<std::uint8_t const> bytes)
{
    std::string text;
    // Four characters per started group of three bytes, so 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t const group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += alphabet[(group >> 6) & 63];
        text += alphabet[group & 63];
    }
    std::size_t const rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero: one leftover byte 77 gives the group 77 << 16, whose
        // indices 19 and 16 write "TQ==".
        std::uint32_t const group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return fail("invalid base64: its length " + std::to_string(text.size()) + " is not a multiple of 4");
    std::size_t padding = 0;
    // At most two trailing "=" count as padding; any other "=" stays in the data and is refused
    // there as outside the alphabet.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::size_t const data = text.size() - padding;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < data; ++i) {
        std::uint8_t const value = values[static_cast<unsigned char>(text[i])];
        if (value == 64)
            return fail("invalid base64: character " + std::to_string(i + 1) + " is not of its alphabet");
        group = (group << 6) | value;
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // Two pad characters leave 12 bits holding one byte, one leaves 18 bits holding two. For
    // "TWE=", the group 19 << 12 | 22 << 6 | 4 = 79236 yields 77 and 97, its low two bits being
    // zero.
    if (padding == 2) {
        if (group & 0xF)
            return fail("invalid base64: bits are set past its last byte");
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (padding == 1) {
        if (group & 0x3)
            return fail("invalid base64: bits are set past its last byte");
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return bytes;
}

}
