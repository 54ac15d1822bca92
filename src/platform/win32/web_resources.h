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
// under web_view_app_origin): the asset with its content type, 404 for a path the
// store lacks, 405 for a method other than GET and HEAD. Nothing for an address
// outside the reserved origin, which the web view then loads itself.
std::optional<WebResource> answer_app_request(
    std::span<Asset const> assets, std::string_view method, std::string_view address);

// The content type of a file of the store by its extension, with a character set for
// text.
std::string_view content_type_of(std::string_view path);

}
