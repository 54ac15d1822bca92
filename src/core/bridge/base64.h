#pragma once

#include "core/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Base64 of the standard alphabet with padding, as the bridge's carrier writes it.
std::string encode_base64(std::span<std::uint8_t const> bytes);

// Decodes base64 strictly: only the standard alphabet, a length that is a multiple of
// four, at most two "=" and only at the end, and no bits set past the last byte. Any
// other text is refused whole rather than decoded into bytes nobody sent.
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}
