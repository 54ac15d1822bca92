/*
 * Serves the program's assets to the web view under the reserved origin. answer_app_request checks
 * the origin, method and path, finds the asset by its exact decoded path, and builds the status,
 * the header lines and a body. For a found asset that body is a view of the asset's bytes, so the
 * answer holds only while the assets do. The helpers decode percent escapes, read a single Range
 * header and pick a content type by extension.
 */
#include "platform/win32/web_resources.h"

#include "platform/win32/web_origin.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace quarn::win32 {

namespace {

// The types of the files a web application ships. A table of our own rather than
// the system's registry of types, which differs from one machine to the next and
// would serve a script as text/plain where some program registered .js so.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> content_types { {
    { "html", "text/html; charset=utf-8" },
    { "htm", "text/html; charset=utf-8" },
    { "js", "text/javascript; charset=utf-8" },
    { "mjs", "text/javascript; charset=utf-8" },
    { "css", "text/css; charset=utf-8" },
    { "json", "application/json" },
    { "map", "application/json" },
    { "txt", "text/plain; charset=utf-8" },
    { "xml", "application/xml" },
    { "svg", "image/svg+xml" },
    { "png", "image/png" },
    { "jpg", "image/jpeg" },
    { "jpeg", "image/jpeg" },
    { "gif", "image/gif" },
    { "webp", "image/webp" },
    { "avif", "image/avif" },
    { "ico", "image/x-icon" },
    { "woff", "font/woff" },
    { "woff2", "font/woff2" },
    { "ttf", "font/ttf" },
    { "otf", "font/otf" },
    { "wasm", "application/wasm" },
    { "mp3", "audio/mpeg" },
    { "mp4", "video/mp4" },
    { "webm", "video/webm" },
    { "pdf", "application/pdf" },
    { "bin", "application/octet-stream" },
} };

// ASCII letters only, whatever the locale.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// -1 marks a character that is not a hex digit.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The path with its percent escapes decoded; nothing when an escape is malformed.
std::optional<std::string> decoded(std::string_view path)
{
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out += path[i];
            continue;
        }
        // An escape needs two characters after the '%': "a%4" has i = 1 and size 3, so 3 >= 3 and
        // it fails, while "%41" passes.
        if (i + 2 >= path.size())
            return std::nullopt;
        int const high = hex_value(path[i + 1]);
        int const low = hex_value(path[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Decoding happens before the lookup, so "%2F" names the same path as a plain '/'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// A decimal number of at most 18 digits (far past any asset's size); nothing otherwise.
std::optional<std::uint64_t> number(std::string_view text)
{
    // Eighteen digits stay below 10^18, so value * 10 + digit never overflows the 64-bit value.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// One range of bytes as a Range header names it: "bytes=first-last", "bytes=first-"
// or "bytes=-suffix" (the last `suffix` bytes). Nothing for a header that is not one
// such range.
struct ByteRange {
    std::optional<std::uint64_t> first; // none for a suffix
    std::optional<std::uint64_t> last; // the suffix's length for a suffix
};

// The unit is matched without regard to case, so "Bytes=0-99" counts. "bytes=100-" gives first 100
// and no last, and "bytes=-500" gives a suffix of 500. "bytes=5-2" and "bytes=-" give nothing.
std::optional<ByteRange> read_range(std::string_view header)
{
    header = trimmed(header);
    std::string_view const unit = "bytes=";
    if (header.size() < unit.size())
        return std::nullopt;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        if (lower(header[i]) != unit[i])
            return std::nullopt;
    }
    std::string_view const asked = trimmed(header.substr(unit.size()));
    auto const dash = asked.find('-');
    // A list of ranges is refused as a whole, so the full asset is sent.
    if (dash == std::string_view::npos || asked.find(',') != std::string_view::npos)
        return std::nullopt;
    std::string_view const first = asked.substr(0, dash);
    std::string_view const last = asked.substr(dash + 1);
    if (first.empty()) {
        auto const suffix = number(last);
        if (!suffix)
            return std::nullopt;
        return ByteRange { std::nullopt, suffix };
    }
    auto const start = number(first);
    if (!start)
        return std::nullopt;
    if (last.empty())
        return ByteRange { start, std::nullopt };
    auto const end = number(last);
    if (!end || *end < *start)
        return std::nullopt;
    return ByteRange { start, end };
}

// The body views `text`, so that text must outlive the answer; every caller here passes a literal.
WebResource error_answer(int status, std::string reason, std::string_view text)
{
    return { status, std::move(reason), "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store",
        text };
}

}

// Only a dot after the last slash starts an extension: "/a.b/c" is octet-stream, and "/x.JS" is
// lowercased to "js". A name ending in a dot has an empty extension and gets octet-stream too.
std::string_view content_type_of(std::string_view path)
{
    auto const slash = path.rfind('/');
    auto const dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string extension;
    for (char c : path.substr(dot + 1))
        extension += lower(c);
    for (auto const& [known, type] : content_types) {
        if (known == extension)
            return type;
    }
    return "application/octet-stream";
}

std::optional<WebResource> answer_app_request(
    std::span<Asset const> assets, std::string_view method, std::string_view address, std::string_view range)
{
    std::string_view const origin = web_view_app_origin;
    if (!address.starts_with(origin))
        return std::nullopt;
    std::string_view path = address.substr(origin.size());
    // The origin must end at the host, so a longer host that merely begins the same way is left to
    // the web view.
    if (!path.empty() && path.front() != '/' && path.front() != '?' && path.front() != '#')
        return std::nullopt;
    // The query and fragment go before decoding, so an escaped "%3F" stays part of the file name.
    path = path.substr(0, path.find_first_of("?#"));
    if (method != "GET" && method != "HEAD")
        return error_answer(405, "Method Not Allowed", "The program's own pages take GET and HEAD only");
    auto name = decoded(path);
    if (!name)
        return error_answer(400, "Bad Request", "The address holds a malformed escape");
    // Only the bare origin and "/" mean index.html; any other path must match an asset exactly or
    // get 404.
    if (name->empty() || *name == "/")
        name = "/index.html";
    auto const found
        = std::find_if(assets.begin(), assets.end(), [&](Asset const& asset) { return asset.path == *name; });
    if (found == assets.end())
        return error_answer(404, "Not Found", "No such file in the program's own pages");
    std::string_view const bytes = found->bytes;
    std::string const type = "Content-Type: " + std::string(content_type_of(*name));
    WebResource answer { 200, "OK", type + "\r\nAccept-Ranges: bytes", bytes };
    // The range is clamped to the asset. With 1000 bytes, "bytes=900-1999" gives 900 to 999, a
    // 100-byte body; "bytes=-300" gives 700 to 999; "bytes=-5000" gives 0 to 999; "bytes=1000-"
    // gives 416.
    if (auto const asked = read_range(range)) {
        std::uint64_t const size = bytes.size();
        std::uint64_t first = 0;
        std::uint64_t last = size == 0 ? 0 : size - 1;
        // An empty asset can satisfy no range, so every range on it gets 416.
        bool satisfiable = size > 0;
        if (asked->first) {
            first = *asked->first;
            satisfiable = satisfiable && first < size;
            if (asked->last)
                last = std::min(*asked->last, last);
        } else {
            // The last bytes, as many as there are when fewer than asked.
            satisfiable = satisfiable && *asked->last > 0;
            first = size - std::min(*asked->last, size);
        }
        if (!satisfiable) {
            answer = error_answer(416, "Range Not Satisfiable", "The range lies outside the file");
            answer.headers += "\r\nContent-Range: bytes */" + std::to_string(size);
            return answer;
        }
        answer.status = 206;
        answer.reason = "Partial Content";
        // last is never below first: a start-form range has first < size, with last at least
        // first; a suffix gives first at most size - 1.
        answer.body = bytes.substr(first, last - first + 1);
        answer.headers += "\r\nContent-Range: bytes " + std::to_string(first) + "-" + std::to_string(last)
            + "/" + std::to_string(size);
    }
    // The length is taken before HEAD empties the body, so a HEAD reports the size a GET would
    // send.
    answer.headers += "\r\nContent-Length: " + std::to_string(answer.body.size());
    if (method == "HEAD")
        answer.body = {};
    return answer;
}

}
