/*
 * Turns a suggested download name into a usable file name and finds a free one beside existing
 * entries. save_name keeps only the last path piece. unique_download_path asks a caller-supplied
 * exists test about each candidate, and next_candidate derives the next one by raising a trailing
 * "-<number>" on the stem.
 */
#include "util/download_names.h"

#include <charconv>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace quarn {

namespace {

// One or more ASCII digits, optionally after one "+", at most 4294967295.
std::optional<std::uint32_t> parse_counter(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    // Accumulating in 64 bits and checking after every digit refuses "4294967296" before anything
    // can overflow.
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

}

std::string save_name(std::string_view filename)
{
    if (auto separator = filename.find_last_of("/\\"); separator != std::string_view::npos)
        filename.remove_prefix(separator + 1);
    // A leading drive letter is dropped too, so "C:a.txt" becomes "a.txt"; "C:" alone ends empty
    // and becomes "download".
    if (filename.size() >= 2 && filename[1] == ':'
        && ((filename[0] >= 'A' && filename[0] <= 'Z') || (filename[0] >= 'a' && filename[0] <= 'z')))
        filename.remove_prefix(2);
    if (filename.empty() || filename == "." || filename == "..")
        return "download";
    return std::string(filename);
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
    // For example, "report-1.pdf" gives 2 and "report-2.pdf", and "report.pdf" with counter 0
    // gives "report-1.pdf". A dash with nothing after it counts as no number.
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

std::filesystem::path unique_download_path(std::filesystem::path const& path,
    std::function<bool(std::filesystem::path const&)> const& exists)
{
    std::filesystem::path candidate = path;
    std::uint32_t counter = 0;
    // Each candidate is made from the previous one, so the counter climbs: "a.txt", "a-1.txt",
    // "a-2.txt".
    while (exists(candidate))
        candidate = candidate.parent_path() / next_candidate(candidate.filename().native(), counter);
    return candidate;
}

bool path_is_taken(std::filesystem::path const& path)
{
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link counts as taken even when it points
    // nowhere.
    return lstat(path.c_str(), &info) == 0;
}

}
