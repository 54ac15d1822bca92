#pragma once

#include "core/config/shell_config.h"
#include "core/result.h"

#include <span>
#include <string_view>

namespace quarn {

// Decides whether a page may use the page bridge. Pages of the program's own origin
// may; a remote page may when a rule lists its window's label and its host equals the
// rule's domain exactly (no subdomains), and it is a secure context: https, or http
// on a loopback host. The error names the page's address.
Result<void> check_page_access(
    std::span<RemoteAccessRule const>, std::string_view window_label, std::string_view page_url);

}
