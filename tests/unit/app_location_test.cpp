#include "core/config/app_location.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(AppLocation, ResolvesAgainstTheProgramsOwnOrigin)
{
    struct Case {
        std::string_view location;
        std::string_view address;
    } const cases[] = {
        { "index.html", "quarn://app/" },
        { "https://corvana.example", "https://corvana.example/" },
        { "https://corvana.example/app?x=1", "https://corvana.example/app?x=1" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/" },
        { "pages/start.html", "quarn://app/pages/start.html" },
        { "/start.html", "quarn://app/start.html" },
        { "./index.html", "quarn://app/index.html" },
    };
    for (auto const& c : cases) {
        auto address = resolve_app_location(c.location);
        ASSERT_TRUE(address.ok()) << c.location << ": " << address.error();
        EXPECT_EQ(*address, c.address) << c.location;
    }
}

TEST(AppLocation, RefusesDataAddressesAndNonsense)
{
    // data addresses are refused whatever their letter case, and so is an address that does not
    // parse.
    for (std::string_view location : { "data:text/html,<p>hi</p>", "DATA:text/plain,x", "http://[broken" })
        EXPECT_FALSE(resolve_app_location(location).ok()) << location;
}

}
}
