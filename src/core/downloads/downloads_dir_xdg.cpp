/*
 * Finds the Downloads folder on XDG systems. downloads_dir needs an absolute HOME, then reads the
 * whole user-dirs.dirs file from the config base folder and hands its text to
 * parse_user_dirs_download. That parser walks the file line by line, keeps only well-formed
 * XDG_DOWNLOAD_DIR assignments, and expands a leading $HOME. When no usable folder comes out,
 * HOME/Downloads is used.
 */
#include "core/downloads/downloads_dir.h"

#include <fstream>
#include <sstream>
#include <string>

namespace quarn {

namespace {

// Leading spaces and tabs go, and so do trailing spaces, tabs and CR, so CRLF files parse too; an
// all-blank line gives empty text.
std::string_view trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto const last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value between double quotes, with the shell escapes the file format allows.
std::optional<std::string> unquote(std::string_view value)
{
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < value.size(); ++i) {
        char const c = value[i];
        if (c == '"')
            return trim(value.substr(i + 1)).empty() ? std::optional(text) : std::nullopt;
        // A backslash takes the next character literally; a backslash at the very end is kept as
        // it is.
        if (c == '\\' && i + 1 < value.size())
            text += value[++i];
        else
            text += c;
    }
    return std::nullopt;
}

}

std::optional<std::filesystem::path> parse_user_dirs_download(std::string_view text, std::string_view home)
{
    std::optional<std::filesystem::path> result;
    std::size_t start = 0;
    // The <= also parses a last line that has no newline; a final newline yields one empty line
    // and then ends the loop.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        auto line = trim(text.substr(start, end - start));
        start = end + 1;

        constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
        if (!line.starts_with(key))
            continue;
        line = trim(line.substr(key.size()));
        // The equals-sign check also rejects longer keys that share the prefix, such as
        // XDG_DOWNLOAD_DIRS=.
        if (!line.starts_with('='))
            continue;
        auto value = unquote(trim(line.substr(1)));
        if (!value)
            continue;

        std::filesystem::path path;
        // "$HOME/Dl" leaves rest "/Dl", whose relative part "Dl" joins HOME. "$HOMEX" is skipped.
        // A bare "$HOME" gives HOME itself.
        if (value->starts_with("$HOME")) {
            std::string_view rest = std::string_view(*value).substr(5);
            if (!rest.empty() && rest.front() != '/')
                continue;
            path = std::filesystem::path(home) / std::filesystem::path(rest).relative_path();
        } else if (value->starts_with('/')) {
            path = *value;
        } else {
            continue;
        }
        // The last assignment in the file wins, as when a shell sources it.
        if (path.lexically_normal() == std::filesystem::path(home).lexically_normal()
            || path.lexically_normal() == (std::filesystem::path(home) / "").lexically_normal())
            result = std::nullopt;
        else
            result = path;
    }
    return result;
}

std::optional<std::filesystem::path> downloads_dir(Environment const& environment)
{
    auto home = environment("HOME");
    // A missing, empty or relative HOME gives no folder at all.
    if (!home || home->empty() || home->front() != '/')
        return std::nullopt;
    if (auto config = xdg_base_dir(environment, "XDG_CONFIG_HOME", ".config")) {
        std::ifstream file(*config / "user-dirs.dirs", std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            // A missing or unreadable file, or one with no usable line, falls through to the
            // default.
            if (auto configured = parse_user_dirs_download(text.str(), *home))
                return configured;
        }
    }
    return std::filesystem::path(*home) / "Downloads";
}

}
