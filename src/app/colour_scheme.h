#pragma once

#include <cstdint>
#include <optional>

namespace quarn {

// Whether the program's windows (its own parts and the pages' `prefers-color-scheme`)
// take the dark variant of the desktop's theme.
enum class DarkVariant {
    Prefer,
    Avoid,
    ThemeDefault, // as the theme and the toolkit's own settings have it
};

// The desktop's colour scheme as the Settings portal tells it
// (org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark, 2 prefer
// light), or nothing where no portal answered. No preference, a value this program
// does not know and no answer leave the theme's own choice: a dark theme stays dark.
DarkVariant dark_variant_for(std::optional<std::uint32_t> colour_scheme);

}
