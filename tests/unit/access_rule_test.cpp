#include "core/bridge/access_rule.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

std::vector<RemoteAccessRule> const rules { { "corvana.example", { "quarn" } },
    { "127.0.0.1", { "quarn" } } };

TEST(AccessRule, AllowsOnlySecurePagesOfTheDomainInListedWindows)
{
    struct Case {
        std::string_view window;
        std::string_view url;
        bool allowed;
    } const cases[] = {
        { "quarn", "https://corvana.example/", true },
        { "quarn", "https://corvana.example:8443/app?x=1#y", true },
        { "quarn", "quarn://app/index.html", true }, // the program's own origin
        { "other", "quarn://app/", true },
        { "quarn", "http://127.0.0.1:8080/", true }, // loopback http is a secure context
        { "quarn", "http://corvana.example/", false }, // plain http over the network
        { "quarn", "https://www.corvana.example/", false }, // subdomains do not match
        { "quarn", "https://corvana.example.evil.test/", false },
        { "quarn", "https://evil.test/corvana.example", false },
        { "quarn", "https://corvana.example@evil.test/", false },
        { "other", "https://corvana.example/", false }, // window not listed
        { "quarn", "", false },
        { "quarn", "about:blank", false },
        { "quarn", "file:///etc/passwd", false },
        { "quarn", "not an address", false },
    };
    for (auto const& c : cases) {
        auto result = check_page_access(rules, c.window, c.url);
        EXPECT_EQ(result.ok(), c.allowed) << c.window << " " << c.url;
        if (!result.ok()) {
            // For the empty URL this check always passes, because find("") returns 0.
            EXPECT_NE(result.error().find(std::string(c.url)), std::string::npos) << result.error();
        }
    }
}

// "localhost" by name and the IPv6 loopback count as loopback, so plain http is allowed. The IPv6
// loopback is written bare in the rule and bracketed in the URL.
TEST(AccessRule, LocalhostByNameIsLoopback)
{
    std::vector<RemoteAccessRule> const local { { "localhost", { "quarn" } }, { "::1", { "quarn" } } };
    EXPECT_TRUE(check_page_access(local, "quarn", "http://localhost:3000/").ok());
    EXPECT_TRUE(check_page_access(local, "quarn", "http://[::1]:3000/").ok());
}

}
}
