#pragma once

#include "core/result.h"

#include <string>

namespace quarn {

// Gives the finished temporary file `temporary` in `folder` the first free name of
// the chain that starts at `name` (report.pdf, report-1.pdf, ...), and returns that
// name. Each name is taken atomically and only if nothing exists there, so
// overlapping saves of one name end up under different names and nothing is ever
// replaced.
Result<std::string> place_without_replacing(
    int folder, std::string const& temporary, std::string const& name);

}
