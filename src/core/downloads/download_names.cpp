#include "core/downloads/download_names.h"

#include "core/path_text.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>

#include <charconv>
#include <limits>
#include <optional>
#include <utility>

namespace quarn {

namespace {

// One or more ASCII digits, optionally after one "+", at most 4294967295.
std::optional<std::uint32_t> parse_counter(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// One UTF-8 encoded character at the start of `text`: its code point and length, or
// nothing for a byte that does not start a well-formed sequence.
std::optional<std::pair<char32_t, std::size_t>> decode_one(std::string_view text)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(0);
    if (lead < 0x80)
        return std::pair { char32_t(lead), std::size_t(1) };
    std::size_t length = 0;
    char32_t point = 0;
    char32_t minimum = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2, point = lead & 0x1f, minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, point = lead & 0x0f, minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, point = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length)
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (byte(i) & 0x3f);
    }
    if (point < minimum || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return std::nullopt;
    return std::pair { point, length };
}

bool is_whitespace(char32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xa0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f
        || c == 0x3000;
}

// Characters that are invisible or reorder the text around them, so that a name
// shows otherwise than it is: "invoice\u202Efdp.exe" reads as "invoiceexe.pdf".
// The joiners U+200C and U+200D stay, as some scripts and emoji need them.
bool is_hidden_or_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || c == 0x061c || c == 0x180e || c == 0x200b
        || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f)
        || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) || (c >= 0xe0000 && c <= 0xe007f);
}

// Whether the stem (the name up to its first dot, trailing spaces ignored) is one of
// the device names that Windows reserves in every folder.
bool is_reserved_device_name(std::string_view name)
{
    std::string_view stem = name.substr(0, name.find('.'));
    while (stem.ends_with(' '))
        stem.remove_suffix(1);
    std::string upper(stem);
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    static constexpr std::array<std::string_view, 6> plain { "CON", "PRN", "AUX", "NUL", "CONIN$",
        "CONOUT$" };
    if (std::find(plain.begin(), plain.end(), upper) != plain.end())
        return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
        return false;
    std::string_view const digit = std::string_view(upper).substr(3);
    // A digit, or the superscripts one, two and three, which Windows counts as digits here.
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9"
        || digit == "\xc2\xb2" || digit == "\xc2\xb3";
}

}

std::string windows_file_name(std::string_view text)
{
    std::string name = make_valid_utf8(text);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20
            || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            c = '_';
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.empty())
        return "download";
    if (is_reserved_device_name(name)) {
        std::size_t const dot = name.find('.');
        name.insert(dot == std::string::npos ? name.size() : dot, "_");
    }
    return name;
}

std::string save_name(std::string_view filename)
{
    if (auto separator = filename.find_last_of("/\\"); separator != std::string_view::npos)
        filename.remove_prefix(separator + 1);
    if (filename.size() >= 2 && filename[1] == ':'
        && ((filename[0] >= 'A' && filename[0] <= 'Z') || (filename[0] >= 'a' && filename[0] <= 'z')))
        filename.remove_prefix(2);
    if (filename.empty() || filename == "." || filename == "..")
        return "download";

    std::string name;
    bool blank = true;
    for (std::string_view rest = filename; !rest.empty();) {
        auto const decoded = decode_one(rest);
        // A byte outside UTF-8 is kept: on this system a file name is bytes.
        std::size_t const length = decoded ? decoded->second : 1;
        if (decoded && is_hidden_or_control(decoded->first))
            name += '_';
        else
            name.append(rest.substr(0, length));
        if (!decoded || !is_whitespace(decoded->first))
            blank = false;
        rest.remove_prefix(length);
    }
    if (blank)
        return "download";
    if constexpr (windows_file_names)
        return windows_file_name(name);
    return name;
}

std::string next_candidate(std::string_view name, std::uint32_t& counter)
{
    // The extension follows the last dot, unless that dot starts the name.
    std::string_view stem = name;
    std::optional<std::string_view> extension;
    if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }

    std::string new_stem;
    auto dash = stem.rfind('-');
    auto number = dash == std::string_view::npos ? std::nullopt : parse_counter(stem.substr(dash + 1));
    if (number && *number < std::numeric_limits<std::uint32_t>::max()) {
        counter = *number + 1;
        new_stem = std::string(stem.substr(0, dash)) + "-" + std::to_string(counter);
    } else if (number) {
        // The counter has no value after 4294967295: start a new chain on the whole stem.
        counter = 1;
        new_stem = std::string(stem) + "-1";
    } else {
        counter = counter == std::numeric_limits<std::uint32_t>::max() ? 1 : counter + 1;
        new_stem = std::string(stem) + "-" + std::to_string(counter);
    }
    return extension ? new_stem + "." + std::string(*extension) : new_stem;
}

std::filesystem::path unique_download_path(
    std::filesystem::path const& path, std::function<bool(std::filesystem::path const&)> const& exists)
{
    std::filesystem::path candidate = path;
    std::uint32_t counter = 0;
    while (exists(candidate))
        candidate = candidate.parent_path()
            / path_from_utf8(next_candidate(path_to_name(candidate.filename()), counter));
    return candidate;
}

}
