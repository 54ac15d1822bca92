#include "core/config/app_config_check.h"

#include "core/config/accelerator.h"

#include <cmath>
#include <cstdio>

namespace quarn {

namespace {

bool is_scheme_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
        || c == '.';
}

// An address such as "corvana.example" or "localhost:8080" resolves inside the
// program's own origin, or as an address whose scheme is a host name, instead of
// reaching the site it names.
bool lacks_scheme(std::string_view url)
{
    auto const colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return true;
    if (!((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z')))
        return true;
    for (char c : url.substr(0, colon)) {
        if (!is_scheme_character(c))
            return true;
    }
    // A host followed by a port.
    auto const rest = url.substr(colon + 1);
    return !rest.empty() && rest[0] >= '0' && rest[0] <= '9';
}

// The scheme of an address that has one, in lower case: schemes are the same in any
// case.
std::string scheme_of(std::string_view url)
{
    std::string scheme(url.substr(0, url.find(':')));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return scheme;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

void check_extent(std::vector<ConfigFinding>& findings, std::string_view member, double value)
{
    if (std::isfinite(value) && value >= min_window_extent && value <= max_window_extent)
        return;
    findings.push_back({ Severity::Error,
        std::string(member) + " must be from " + number_text(min_window_extent) + " to "
            + number_text(max_window_extent) + " logical pixels, not " + number_text(value),
        0, member });
}

}

std::vector<ConfigFinding> check_app_config(QuarnConfig const& config)
{
    std::vector<ConfigFinding> findings;
    if (config.windows.empty()) {
        findings.push_back(
            { Severity::Error, "At least one window configuration is required", std::nullopt, {} });
        return findings;
    }

    WindowConfig const& entry = config.windows.front();
    if (entry.url_type != "web" && entry.url_type != "local")
        findings.push_back({ Severity::Error, "url type can only be web or local", 0, "url_type" });
    check_extent(findings, "width", entry.width);
    check_extent(findings, "height", entry.height);
    // The window shows web pages: an address of another scheme (ftp, file, mailto ...)
    // would leave it empty or hand the address to another program, and one of the
    // scheme data is refused as the window is built.
    if (entry.url_type == "web" && !lacks_scheme(entry.url)) {
        if (auto const scheme = scheme_of(entry.url); scheme != "http" && scheme != "https")
            findings.push_back({ Severity::Error,
                "Failed to build window: web url " + quoted(entry.url)
                    + " must be an http or https address, not " + scheme,
                0, "url" });
    }
    if (!entry.activation_shortcut.empty()) {
        if (auto accelerator = parse_accelerator(entry.activation_shortcut); !accelerator)
            findings.push_back(
                { Severity::Error, "Error registering global evoke shortcuts!: " + accelerator.error(), 0,
                    "activation_shortcut" });
    }

    if (entry.url_type == "web" && lacks_scheme(entry.url)) {
        std::string message = "web url " + quoted(entry.url) + " has no scheme";
        if (!entry.url.empty())
            message += ": did you mean "
                + quoted((entry.url.starts_with("//") ? "https:" : "https://") + entry.url) + "?";
        findings.push_back({ Severity::Warning, std::move(message), 0, "url" });
    }
    for (std::size_t i = 1; i < config.windows.size(); ++i)
        findings.push_back(
            { Severity::Warning, "only the first window entry is used: this one is ignored", i, {} });
    return findings;
}

Result<MainWindowPlan, ConfigFinding> validate_app_config(QuarnConfig const& config)
{
    for (auto& finding : check_app_config(config)) {
        if (finding.severity == Severity::Error)
            return Failure { std::move(finding) };
    }
    // Nothing stands in the way: there is a first entry, and its shortcut parses.
    MainWindowPlan plan { config.windows.front(), config.user_agent, std::nullopt };
    if (!plan.window.activation_shortcut.empty())
        plan.activation_shortcut = parse_accelerator(plan.window.activation_shortcut).value();
    return plan;
}

}
