#pragma once

#include <string>
#include <string_view>

namespace quarn::win32 {

// The web view serves the program's own origin (quarn://app, where the asset store
// lives) under an https origin on a reserved host instead: the web view takes https
// addresses without registering a scheme. The .invalid top-level domain never
// resolves, so nothing on the network can ever answer for it; the web view's
// resource filter answers every request to it.
inline constexpr std::string_view web_view_app_origin = "https://app.quarn.invalid";

// The address the web view loads for an address of the program: the program's own
// origin becomes the reserved host; any other address stays as it is.
std::string to_web_view_address(std::string_view program_address);
// The address the rest of the program knows for what the web view reports: the
// reserved host becomes the program's own origin again.
std::string to_program_address(std::string_view web_view_address);

}
