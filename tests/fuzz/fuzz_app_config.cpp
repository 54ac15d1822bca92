// Feeds arbitrary bytes to the app config reader. Whatever it accepts must give a
// configuration line whose JSON reads back to the same window entry. The document
// check (quarn-config-check) places every finding inside the text and passes
// exactly what start-up accepts.
#include "core/config/app_config.h"
#include "core/config/app_config_document.h"

#include <algorithm>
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

void check_document(std::string_view text, quarn::json::Parsed<quarn::QuarnConfig> const& config)
{
    auto const document = quarn::check_app_config_document(text);
    std::size_t const lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    for (auto const& finding : document.findings)
        check(finding.line >= 1 && finding.line <= lines && finding.column >= 1
            && finding.column <= text.size() + 1);
    check(document.passes() == (config.ok() && quarn::validate_app_config(*config).ok()));
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const config = quarn::parse_app_config(text);
    check_document(text, config);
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
