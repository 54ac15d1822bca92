/*
 * Builds HarnessFailure messages by prefixing the caller's file name and line, and formats
 * durations for such messages.
 */
#include "harness/failure.h"

#include <filesystem>

namespace e2e {

static std::string located(std::string const& what, std::source_location where)
{
    return std::filesystem::path(where.file_name()).filename().string() + ":" + std::to_string(where.line())
        + ": " + what;
}

HarnessFailure::HarnessFailure(std::string const& what, std::source_location where)
    : std::runtime_error(located(what, where))
{
}

std::string seconds_text(std::chrono::milliseconds duration)
{
    // For example, 2500 ms gives "2.500000", trimmed to "2.5"; 3000 ms gives "3.000000", then
    // "3.", then "3".
    auto text = std::to_string(duration.count() / 1000.0);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text + " s";
}

}
