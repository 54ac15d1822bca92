#include "core/system/uri.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// What the core relies on from the system's parser, the same on every platform.
TEST(Uri, ReadsSchemeHostAndPortOfAbsoluteAddresses)
{
    struct Case {
        std::string_view text;
        std::string_view scheme;
        std::string_view host;
        int port;
    } const cases[] = {
        { "https://corvana.example:8443/a?b#c", "https", "corvana.example", 8443 },
        { "HTTP://127.0.0.1:8080/", "http", "127.0.0.1", 8080 },
        { "http://[::1]:9000/x", "http", "::1", 9000 },
        { "https://corvana.example.evil.test/", "https", "corvana.example.evil.test", -1 },
        { "https://user:secret@corvana.example/", "https", "corvana.example", -1 },
        { "quarn://app/index.html", "quarn", "app", -1 },
        { "mailto:someone@corvana.example", "mailto", "", -1 },
        { "about:blank", "about", "", -1 },
    };
    for (auto const& c : cases) {
        auto const parts = parse_uri(c.text);
        ASSERT_TRUE(parts.ok()) << c.text << ": " << parts.error();
        EXPECT_EQ(parts->scheme, c.scheme) << c.text;
        EXPECT_EQ(parts->host, c.host) << c.text;
        // Where the address names no port a parser may give the scheme's default.
        if (c.port > 0)
            EXPECT_EQ(parts->port, c.port) << c.text;
        else
            EXPECT_TRUE(parts->port <= 0 || parts->port == 80 || parts->port == 443) << c.text;
    }
}

TEST(Uri, RefusesWhatIsNoAbsoluteAddress)
{
    for (std::string_view text : { "", "not an address", "/relative/path", "http://[::1", "http://[broken" })
        EXPECT_FALSE(parse_uri(text).ok()) << text;
}

TEST(Uri, ResolvesReferencesInNormalForm)
{
    struct Case {
        std::string_view reference;
        std::string_view address;
    } const cases[] = {
        { "pages/start.html", "quarn://app/pages/start.html" },
        { "/start.html", "quarn://app/start.html" },
        { "./a/../b.html", "quarn://app/b.html" },
        { "HTTPS://corvana.example", "https://corvana.example/" },
    };
    for (auto const& c : cases) {
        auto const address = resolve_uri("quarn://app/", c.reference);
        ASSERT_TRUE(address.ok()) << c.reference << ": " << address.error();
        EXPECT_EQ(*address, c.address) << c.reference;
    }
    EXPECT_FALSE(resolve_uri("quarn://app/", "http://[broken").ok());
}

}
}
