#pragma once

#include "core/program_documents.h"

#include <webkit2/webkit2.h>

#include <span>

namespace quarn::shell {

// Serves the asset store under the program's own origin, a secure one. The assets
// stay where they are while the context lives.
void register_asset_scheme(WebKitWebContext*, std::span<Asset const> assets);

}
