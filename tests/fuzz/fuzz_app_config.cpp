// Feeds arbitrary bytes to the app config reader. Whatever it accepts must give a
// configuration line whose JSON reads back to the same window entry.
#include "util/app_config.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_round_trip(quarn::WindowConfig const& window)
{
    // A non-finite size is written null, which is not a number to read back.
    if (!std::isfinite(window.width) || !std::isfinite(window.height))
        return;
    std::string_view const prefix = "window.quarnConfig = ";
    auto const line = quarn::configuration_line(window);
    check(line.starts_with(prefix));
    auto const document = R"({"windows":[)" + line.substr(prefix.size())
        + R"(],"user_agent":["","",""],"system_tray":[false,false,false]})";
    auto const read_back = quarn::parse_app_config(document);
    check(read_back.ok());
    check(read_back->windows.size() == 1 && read_back->windows.front() == window);
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const config = quarn::parse_app_config(text);
    if (!config) {
        auto const& error = config.error();
        check(error.line >= 1 && error.column >= 1 && error.column <= size + 1);
        check(quarn::app_config_fatal_message(error).starts_with("Failed to parse quarn config: "));
        return 0;
    }
    for (auto const& window : config->windows)
        check_round_trip(window);
    return 0;
}
