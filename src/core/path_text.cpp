/*
 * Converts between UTF-8 and UTF-16 by hand, and uses those conversions to map filesystem paths to
 * and from the program's UTF-8 text. On Windows a path goes through UTF-16 in both directions.
 * Elsewhere a path keeps its bytes, and only path_to_utf8 repairs them for display.
 */
#include "core/path_text.h"

#include "core/utf8.h"

namespace quarn {

std::u16string utf8_to_utf16(std::string_view text)
{
    // Valid UTF-8 first, so that every sequence below is whole and well-formed.
    std::string const valid = make_valid_utf8(text);
    std::u16string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        auto const lead = static_cast<unsigned char>(valid[i]);
        // The length and the payload bits come from the lead byte. For example, 0xE2 is below
        // 0xf0, so it starts a three-byte sequence with the payload 0x02.
        std::size_t const length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
        char32_t point = length == 1 ? lead
            : length == 2            ? lead & 0x1f
            : length == 3            ? lead & 0x0f
                                     : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            point = (point << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3f);
        i += length;
        // Code points above U+FFFF are split into a surrogate pair: U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD83D and 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            out += static_cast<char16_t>(0xd800 + (point >> 10));
            out += static_cast<char16_t>(0xdc00 + (point & 0x3ff));
        } else {
            out += static_cast<char16_t>(point);
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t const unit = text[i];
        // A high surrogate followed by a low one joins into one code point, and the loop then
        // skips the low unit.
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00
            && text[i + 1] <= 0xdfff) {
            append_utf8(out, 0x10000 + ((unit - 0xd800) << 10) + (text[i + 1] - 0xdc00));
            ++i;
        } else if (unit >= 0xd800 && unit <= 0xdfff) {
            append_utf8(out, 0xfffd);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

// A path's native text is UTF-16 on Windows and bytes elsewhere.
#ifdef _WIN32

std::filesystem::path path_from_utf8(std::string_view text)
{
    std::u16string const wide = utf8_to_utf16(text);
    // wchar_t is 16 bits on Windows, so each char16_t unit copies into the wide string unchanged.
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

std::string path_to_name(std::filesystem::path const& path)
{
    std::wstring const& native = path.native();
    return utf16_to_utf8(std::u16string(native.begin(), native.end()));
}

std::string path_to_utf8(std::filesystem::path const& path)
{
    return path_to_name(path);
}

#else

std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

std::string path_to_name(std::filesystem::path const& path)
{
    return path.native();
}

std::string path_to_utf8(std::filesystem::path const& path)
{
    return make_valid_utf8(path.native());
}

#endif

}
