#pragma once

#include "harness/process.h"

#include <source_location>
#include <string_view>

namespace e2e {

// A headless Wayland compositor (Debian's weston, its headless backend and desktop
// shell) in the session's runtime folder, for programs that run on Wayland. It
// accepts clients once constructed and ends, with its helper programs, with the object.
class WaylandCompositor {
public:
    // The name of its socket in XDG_RUNTIME_DIR, which WAYLAND_DISPLAY names.
    static constexpr std::string_view socket = "corvana-e2e-wayland";

    explicit WaylandCompositor(std::source_location where = std::source_location::current());

private:
    Process m_process;
};

}
