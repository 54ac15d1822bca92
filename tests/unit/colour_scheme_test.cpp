#include "app/colour_scheme.h"

#include <gtest/gtest.h>

#include <limits>

namespace quarn {
namespace {

TEST(DarkVariant, FollowsThePortalsColourScheme)
{
    struct Case {
        std::optional<std::uint32_t> colour_scheme;
        DarkVariant expected;
    };
    Case const cases[] = {
        { 1u, DarkVariant::Prefer },
        { 2u, DarkVariant::Avoid },
        // No preference is not "light": the theme keeps its own choice.
        { 0u, DarkVariant::ThemeDefault },
        // Values of later versions of the portal, unknown here, count as no preference.
        { 3u, DarkVariant::ThemeDefault },
        { std::numeric_limits<std::uint32_t>::max(), DarkVariant::ThemeDefault },
        // No portal answered.
        { std::nullopt, DarkVariant::ThemeDefault },
    };
    for (auto const& c : cases)
        EXPECT_EQ(dark_variant_for(c.colour_scheme), c.expected)
            << (c.colour_scheme ? std::to_string(*c.colour_scheme) : "no answer");
}

}
}
