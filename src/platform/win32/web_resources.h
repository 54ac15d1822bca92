#pragma once

#include "core/program_documents.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn::win32 {

// What the program's own origin answers for one request of the web view.
struct WebResource {
    int status { 200 };
    std::string reason;
    // The response's header lines, "Name: value" separated by CR LF.
    std::string headers;
    std::string_view body; // the asset's bytes, or a short text of the error
};

// The answer of the asset store to `method` on `address` (as the web view reports it,
// under web_view_app_origin), with the request's Range header (empty when it has
// none): the asset with its content type, 404 for a path the store lacks, 405 for a
// method other than GET and HEAD. Nothing for an address outside the reserved origin,
// which the web view then loads itself.
//
// A media element seeks with a range of bytes: one range is answered with 206 and the
// part (Content-Range), a range that starts past the end with 416. A header that is
// not one range of bytes (several ranges, another unit, a malformed one) is ignored,
// as HTTP allows, and the whole asset comes. Every asset says Accept-Ranges: bytes.
std::optional<WebResource> answer_app_request(std::span<Asset const> assets, std::string_view method,
    std::string_view address, std::string_view range = {});

// The content type of a file of the store by its extension, with a character set for
// text.
std::string_view content_type_of(std::string_view path);

}
