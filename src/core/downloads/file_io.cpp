/*
 * Builds and recognises the hidden temporary names of files being written, ".<name>.<16 hex
 * digits>.part". It falls back to ".<16 hex digits>.part" when the full name would pass 255 bytes.
 */
#include "core/downloads/file_io.h"

#include <algorithm>
#include <cstdio>

namespace quarn {

std::string temporary_name(std::string_view name, std::uint64_t random)
{
    char suffix[17];
    // The random number becomes 16 zero-padded lowercase hex digits; the 17th byte holds the
    // terminator. For example, 255 with "a.pdf" gives ".a.pdf.00000000000000ff.part".
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random));
    std::string temporary(".");
    temporary.append(name).append(".").append(suffix).append(".part");
    // Keep the name within the usual 255-byte limit for long page-supplied names.
    if (temporary.size() > 255)
        temporary = std::string(".") + suffix + ".part";
    return temporary;
}

bool is_temporary_name(std::string_view name)
{
    constexpr std::string_view extension = ".part";
    constexpr std::size_t random_digits = 16;
    if (!name.starts_with('.') || !name.ends_with(extension)
        || name.size() < 1 + random_digits + extension.size())
        return false;
    auto const digits = name.substr(name.size() - extension.size() - random_digits, random_digits);
    if (!std::all_of(digits.begin(), digits.end(),
            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return false;
    // ".<16 digits>.part" for a long name, else ".<name>.<16 digits>.part".
    std::size_t const dot = name.size() - extension.size() - random_digits - 1;
    // The size check above keeps dot from underflowing. In ".x.0123456789abcdef.part" dot is 2 and
    // must be a dot; 0 is the long form. A dot of 1 would mean an empty name and is refused.
    return dot == 0 || (dot >= 2 && name[dot] == '.');
}

}
