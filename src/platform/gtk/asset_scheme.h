#pragma once

#include <webkit2/webkit2.h>

namespace quarn::shell {

// Serves the embedded asset store under the program's own origin, a secure one.
void register_asset_scheme(WebKitWebContext*);

}
