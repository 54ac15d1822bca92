/*
 * Tests the rule that decides whether a window's page may use the page bridge. Access follows the
 * last committed address and is limited to the window labels each domain rule lists. A request is
 * taken only from a sender whose origin equals the committed page's origin. origin_of is also
 * checked on its own for how it reduces an address to scheme, host and a port other than the
 * default.
 */
#include "core/bridge/page_access.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(PageAccess, FollowsTheCommittedPage)
{
    // One rule: the domain corvana.example allows the window labelled quarn, and this access
    // object is for that label.
    PageAccess access({ { "corvana.example", { "quarn" } } }, "quarn");
    EXPECT_FALSE(access.allowed()); // nothing committed yet
    access.committed("https://corvana.example/");
    EXPECT_TRUE(access.allowed());
    // Committing another address replaces the earlier one, so the refusal names the new page in
    // its error text.
    access.committed("https://evil.test/");
    EXPECT_EQ(access.check().error(), "Not allowed: the page https://evil.test/ may not use the page bridge");

    // Another window's label is not in the rule.
    PageAccess other({ { "corvana.example", { "quarn" } } }, "other");
    other.committed("https://corvana.example/");
    EXPECT_FALSE(other.allowed());
}

// A request belongs to the page when it comes from a document of the page's origin:
// a frame of another site inside an allowed page is refused.
TEST(PageAccess, TakesSendersOfThePagesOriginOnly)
{
    struct Case {
        std::string_view page;
        std::string_view sender;
        bool allowed;
    } const cases[] = {
        { "https://corvana.example/app/", "https://corvana.example/app/", true },
        { "https://corvana.example/app/", "https://corvana.example/other?x#y", true },
        { "https://corvana.example/", "https://corvana.example:443/", true },
        { "quarn://app/index.html", "quarn://app/sub/page.html", true },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8080/frame.html", true },
        { "https://corvana.example/", "https://evil.test/frame.html", false },
        { "https://corvana.example/", "https://corvana.example:8443/", false },
        { "https://corvana.example/", "http://corvana.example/", false },
        { "https://corvana.example/", "https://www.corvana.example/", false },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false },
        { "https://corvana.example/", "", false },
        { "https://corvana.example/", "about:blank", false },
        // The page itself may not use the bridge: nothing it sends is taken.
        { "https://evil.test/", "https://evil.test/", false },
    };
    // Each case gets a fresh access object so no committed page carries over. A sender is taken
    // only when the page's host has a rule and the sender's origin matches the page's.
    for (auto const& c : cases) {
        PageAccess access({ { "corvana.example", { "quarn" } }, { "127.0.0.1", { "quarn" } } }, "quarn");
        access.committed(std::string(c.page));
        EXPECT_EQ(access.check_sender(c.sender).ok(), c.allowed) << c.page << " <- " << c.sender;
    }
}

TEST(PageAccess, OriginsKeepOnlySchemeHostAndAnOtherThanDefaultPort)
{
    // Port 443 for https and port 80 for http are dropped as defaults while 8080 is kept, so the
    // sender check treats :443 and no port as the same origin.
    EXPECT_EQ(origin_of("https://corvana.example:443/a?b#c"), "https://corvana.example");
    EXPECT_EQ(origin_of("http://corvana.example:80/"), "http://corvana.example");
    EXPECT_EQ(origin_of("http://corvana.example:8080/"), "http://corvana.example:8080");
    EXPECT_EQ(origin_of("http://[::1]:8080/"), "http://[::1]:8080");
    EXPECT_EQ(origin_of("quarn://app/index.html"), "quarn://app");
    EXPECT_EQ(origin_of("about:blank"), std::nullopt);
    EXPECT_EQ(origin_of("not an address"), std::nullopt);
}

}
}
