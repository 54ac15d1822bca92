#include "core/web_address.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace quarn {
namespace {

// One table of addresses for the three questions the program asks of an address:
// its parts, its origin, and whether the default browser takes it.
TEST(WebAddress, ReadsPartsOriginAndWhetherTheBrowserTakesIt)
{
    struct Case {
        std::string_view address;
        bool parses;
        std::string_view scheme;
        std::string_view host;
        int port;
        std::optional<std::string> origin;
        bool opens_in_browser;
    } const cases[] = {
        { "https://corvana.example/a?b#c", true, "https", "corvana.example", -1, "https://corvana.example",
            true },
        { "HTTPS://corvana.example:443/", true, "https", "corvana.example", 443, "https://corvana.example",
            true },
        { "http://corvana.example:8080/x", true, "http", "corvana.example", 8080,
            "http://corvana.example:8080", true },
        { "http://[::1]:8080/", true, "http", "::1", 8080, "http://[::1]:8080", true },
        { "http://user:secret@corvana.example/", true, "http", "corvana.example", -1,
            "http://corvana.example", true },
        { "mailto:someone@corvana.example", true, "mailto", "", -1, std::nullopt, true },
        { "tel:+4912345", true, "tel", "", -1, std::nullopt, true },
        { "quarn://app/index.html", true, "quarn", "app", -1, "quarn://app", false },
        { "file:///etc/passwd", true, "file", "", -1, std::nullopt, false },
        { "javascript:alert(1)", true, "javascript", "", -1, std::nullopt, false },
        { "data:text/html,<b>x</b>", true, "data", "", -1, std::nullopt, false },
        { "about:blank", true, "about", "", -1, std::nullopt, false },
        { "ftp://corvana.example/", true, "ftp", "corvana.example", -1, "ftp://corvana.example", false },
        { "/relative/path", false, "", "", -1, std::nullopt, false },
        { "not an address", false, "", "", -1, std::nullopt, false },
        { "", false, "", "", -1, std::nullopt, false },
        { "http://corvana.example:99999/", false, "", "", -1, std::nullopt, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.address));
        auto const parts = parse_web_address(c.address);
        ASSERT_EQ(parts.ok(), c.parses);
        if (parts) {
            EXPECT_EQ(parts->scheme, c.scheme);
            EXPECT_EQ(parts->host, c.host);
            EXPECT_EQ(parts->port, c.port);
        } else {
            EXPECT_FALSE(parts.error().empty());
        }
        EXPECT_EQ(origin_of(c.address), c.origin);
        EXPECT_EQ(opens_in_browser(c.address), c.opens_in_browser);
    }
}

TEST(WebAddress, KeepsTheRestAsWritten)
{
    auto const parts = parse_web_address("quarn-bytes://upload/a%2Fb?offset=0&size=4#end");
    ASSERT_TRUE(parts.ok());
    EXPECT_EQ(parts->path, "/a%2Fb");
    EXPECT_EQ(parts->query, "offset=0&size=4");
    EXPECT_TRUE(parts->has_fragment);
    EXPECT_FALSE(parts->has_userinfo);

    auto const bare = parse_web_address("https://user@corvana.example");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->path, "");
    EXPECT_EQ(bare->query, std::nullopt);
    EXPECT_FALSE(bare->has_fragment);
    EXPECT_TRUE(bare->has_userinfo);
}

// A C string ends at a NUL: the address after it would go unchecked.
TEST(WebAddress, RefusesAnAddressWithANulInside)
{
    auto const address = "https://corvana.example\0.evil.test/"s;
    EXPECT_EQ(parse_web_address(address).error(), "The address holds a NUL character");
    EXPECT_FALSE(opens_in_browser("https://corvana.example\0file:///x"s));
    EXPECT_EQ(origin_of(address), std::nullopt);
}

}
}
