#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace quarn {

// The program's own origin, under which the embedded asset store is served.
inline constexpr std::string_view app_scheme = "quarn";
inline constexpr std::string_view app_origin = "quarn://app";

// Turns a window's location into the address its web view loads: "index.html" is
// the program's own origin; a relative reference resolves against that origin; an
// absolute address replaces it, in normalized form (a bare host gains "/"). Data
// addresses are refused.
Result<std::string> resolve_app_location(std::string_view location);

}
