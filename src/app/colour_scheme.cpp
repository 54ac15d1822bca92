/*
 * Turns the portal's colour-scheme number into a dark variant, otherwise keeping the theme's own
 * choice.
 */
#include "app/colour_scheme.h"

namespace quarn {

DarkVariant dark_variant_for(std::optional<std::uint32_t> colour_scheme)
{
    if (colour_scheme == 1u)
        return DarkVariant::Prefer;
    if (colour_scheme == 2u)
        return DarkVariant::Avoid;
    return DarkVariant::ThemeDefault;
}

}
