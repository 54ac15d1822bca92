/*
 * Checks, repairs and encodes UTF-8. sequence_length decides how many bytes form one well-formed
 * character at the start of the text. is_valid_utf8 walks the text by that length. make_valid_utf8
 * copies each sequence and writes U+FFFD for each byte that starts none.
 */
#include "core/utf8.h"

#include <cstddef>

namespace quarn {

namespace {

// The length of the valid sequence at the start of `text`, 0 when there is none.
std::size_t sequence_length(std::string_view text)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The range of the second byte narrows where a wider lead would allow overlong
    // forms, surrogates or code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // Continuation bytes 0x80 to 0xbf and the leads 0xc0, 0xc1 and 0xf5 to 0xff fall to the final
    // branch and give 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // For example, 0xe0 0x9f 0xbf would encode U+07FF, which fits in two bytes, so after 0xe0
        // the second byte must be at least 0xa0. After 0xed, a second byte of 0xa0 or more would
        // be a surrogate.
        if (lead == 0xe0)
            low = 0xa0;
        if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // The size check comes before any byte past the lead is read, so a sequence cut short at the
    // end counts as invalid.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

}

bool is_valid_utf8(std::string_view text)
{
    while (!text.empty()) {
        std::size_t const length = sequence_length(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::string make_valid_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t const length = sequence_length(text);
        if (length == 0) {
            // Only one byte is skipped, so a valid sequence right after a bad byte is kept intact.
            out += "\xef\xbf\xbd";
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return out;
}

// Picks the shortest form by range. For example, U+20AC is below 0x10000, so it gives the three
// bytes 0xe2 0x82 0xac.
void append_utf8(std::string& out, char32_t code_point)
{
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xc0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xe0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code_point & 0x3f));
    }
}

}
