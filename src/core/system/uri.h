#pragma once

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The parts of an absolute address that the program decides on, as a real URL parser
// reads them: GLib's GUri on Linux (uri_glib.cpp), the system's IUri on Windows
// (uri_win32.cpp). Never decide on an address by prefix or substring.
struct UriParts {
    std::string scheme; // in lower case
    std::string host; // empty when the address has none; an IPv6 literal without brackets
    // The port; where the address names none, -1 or the scheme's default port,
    // depending on the parser, so callers treat the default port as none.
    int port { -1 };
    std::optional<std::string> userinfo; // nothing when the address has none
    std::string path; // as written, percent escapes kept; may be empty
    std::optional<std::string> query; // without the "?"; nothing when the address has none
    std::optional<std::string> fragment; // without the "#"; nothing when the address has none
};

// Fails with a description when `text` is not an absolute address.
Result<UriParts> parse_uri(std::string_view text);

// Resolves `reference` (relative or absolute) against the absolute address `base`,
// and gives the result in normalized form: a bare host gains "/", the scheme is in
// lower case, "." and ".." segments are gone.
Result<std::string> resolve_uri(std::string_view base, std::string_view reference);

}
