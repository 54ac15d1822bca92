/*
 * Supplies the process environment as an Environment callback and picks XDG base folders from it,
 * accepting only absolute values.
 */
#include "core/config/environment.h"

#include <cstdlib>

namespace quarn {

Environment process_environment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        // The value is copied into a std::string, as the pointer getenv returns may be invalidated
        // by later changes to the environment.
        char const* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::filesystem::path> xdg_base_dir(
    Environment const& environment, std::string_view variable, std::string_view fallback)
{
    // Relative values are ignored, as the XDG base directory rules ask.
    if (auto value = environment(variable); value && !value->empty() && value->front() == '/')
        return std::filesystem::path(*value);
    auto home = environment("HOME");
    if (!home || home->empty() || home->front() != '/')
        return std::nullopt;
    return std::filesystem::path(*home) / fallback;
}

}
