#pragma once

#include <string>
#include <string_view>

namespace quarn {

// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing above U+10FFFF.
// Written here rather than taken from a library: it is a rule about bytes, the same
// on every platform, and Windows has no call that checks it alone.
bool is_valid_utf8(std::string_view text);

// The text with every byte that starts no valid sequence replaced by U+FFFD.
std::string make_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

}
