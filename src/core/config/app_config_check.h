#pragma once

#include "core/config/accelerator.h"
#include "core/config/app_config.h"
#include "core/result.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Window sizes the program accepts, in logical pixels: a real window, and none so
// large that the toolkit's integer sizes overflow on a scaled monitor.
inline constexpr double min_window_extent = 1;
inline constexpr double max_window_extent = 16384;

enum class Severity { Error, Warning };

// What the reader leaves to the program, found in a loaded app config, and where it
// lies: a member of one window entry, that entry as a whole (no member), or the
// `windows` list itself (no entry).
struct ConfigFinding {
    Severity severity;
    std::string message;
    std::optional<std::size_t> window;
    std::string_view member;

    bool operator==(ConfigFinding const&) const = default;
};

// Checks what start-up needs beyond the document's form: a first window entry, a
// url_type the window can be built from, a size that makes a real window, a web url
// the window can show (http or https) and an activation shortcut that parses. Warnings name what works but is
// probably not meant. Errors come in the order in which start-up would meet them.
std::vector<ConfigFinding> check_app_config(QuarnConfig const&);

// The main window as a checked app config describes it: the first window entry, the
// user agents, and the entry's activation shortcut, parsed (nothing when its text is
// empty).
struct MainWindowPlan {
    WindowConfig window;
    PlatformSpecific<std::string> user_agent;
    std::optional<Accelerator> activation_shortcut;
};

// The plan of the main window, or the first error of check_app_config: its message is
// the one start-up stops with, and it says where in the document the fault lies.
Result<MainWindowPlan, ConfigFinding> validate_app_config(QuarnConfig const&);

}
