#include "app/unreachable_page.h"

#include "core/bridge/base64.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "generated/unreachable_page_html.h"

namespace quarn {

namespace {

std::string escape_html(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string reason_text(UnreachableSite const& site)
{
    switch (site.failure) {
    case LoadFailure::NoNetwork:
        return "This computer is not connected to a network.";
    case LoadFailure::HostNotFound:
        return "The site's name could not be found. Check the network connection, or whether the address is "
               "right.";
    case LoadFailure::NoAnswer:
        return "The site did not answer. It may be down for a moment, or the network may be unavailable.";
    case LoadFailure::TimedOut:
        return "The site took too long to answer.";
    case LoadFailure::Certificate:
        return "The site's security certificate is not trusted, so the connection was stopped to keep your "
               "information safe. The site cannot be opened until its certificate is valid.";
    case LoadFailure::Other:
        break;
    }
    if (site.detail.empty())
        return "The page could not be loaded.";
    return "The page could not be loaded: " + std::string(site.detail);
}

}

std::string unreachable_page(
    std::string_view program_name, std::string_view icon_png, UnreachableSite const& site)
{
    auto const* icon_bytes = reinterpret_cast<std::uint8_t const*>(icon_png.data());
    std::array<std::pair<std::string_view, std::string>, 5> const fields { {
        { "@NAME@", escape_html(program_name) },
        { "@ICON@", "data:image/png;base64," + encode_base64(std::span(icon_bytes, icon_png.size())) },
        { "@ADDRESS@", escape_html(site.address) },
        { "@REASON@", escape_html(reason_text(site)) },
        { "@WAITING@",
            retries_by_itself(site.failure) ? "It will be tried again by itself when the site can be reached."
                                            : "" },
    } };
    // One pass over the page, so that a field's value is never searched for fields.
    std::string_view const page = embedded::unreachable_html;
    std::string out;
    out.reserve(page.size() + icon_png.size() * 4 / 3 + 512);
    std::size_t position = 0;
    while (position < page.size()) {
        auto const field = std::find_if(fields.begin(), fields.end(),
            [&](auto const& entry) { return page.substr(position).starts_with(entry.first); });
        if (field != fields.end()) {
            out += field->second;
            position += field->first.size();
        } else {
            out += page[position++];
        }
    }
    return out;
}

bool retries_by_itself(LoadFailure failure)
{
    return failure != LoadFailure::Certificate;
}

std::chrono::seconds retry_delay(unsigned attempt)
{
    std::chrono::seconds const doubled { 2LL << std::min(attempt, 4u) };
    return std::min(doubled, std::chrono::seconds(30));
}

}
