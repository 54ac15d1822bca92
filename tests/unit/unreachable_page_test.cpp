/*
 * Checks the HTML page shown when a page cannot be loaded. The page must carry the program's name,
 * its icon and the address, a reason chosen by the failure kind, and a retry offer. Outside text
 * must be escaped. Certificate failures must not retry. The retry delay must grow and stop at a
 * cap.
 */
#include "app/unreachable_page.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(UnreachablePage, ShowsTheProgramTheAddressAndTheReason)
{
    // The icon bytes are expected back base64-encoded in a data URI. A leftover @ anywhere on the
    // page counts as an unfilled template field.
    std::string const page = unreachable_page(
        "Corvana", "\x89PNG", { "https://corvana.example/inbox", LoadFailure::HostNotFound, "" });
    EXPECT_NE(page.find("<title>Corvana</title>"), std::string::npos);
    EXPECT_NE(page.find("src=\"data:image/png;base64,iVBORw==\""), std::string::npos);
    EXPECT_NE(page.find("https://corvana.example/inbox"), std::string::npos);
    EXPECT_NE(page.find("name could not be found"), std::string::npos);
    EXPECT_NE(page.find("tried again by itself"), std::string::npos);
    EXPECT_NE(page.find(">Try again</button>"), std::string::npos);
    EXPECT_EQ(page.find('@'), std::string::npos) << "a field left unfilled";
}

// The address and the server's words come from outside: they stay text, and a field's
// name inside them is not filled in.
TEST(UnreachablePage, OutsideTextNeverBecomesMarkup)
{
    // Every outside string carries markup, and the address ends in @REASON@, which must appear as
    // escaped text rather than be replaced by the reason.
    std::string const page = unreachable_page("A <b>&</b> 'app'", "",
        { "https://x.example/\"><script>alert(1)</script>@REASON@", LoadFailure::Other,
            "<img src=x onerror=y>" });
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // Single and double quotes, &, < and > all become entities, so no outside text can close an
    // attribute or open a tag.
    EXPECT_NE(page.find("A &lt;b&gt;&amp;&lt;/b&gt; &#39;app&#39;"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;@REASON@"), std::string::npos);
    EXPECT_NE(page.find("could not be loaded: &lt;img src=x onerror=y&gt;"), std::string::npos);
}

TEST(UnreachablePage, ACertificateFailureIsNeitherRetriedNorOfferedToGoOn)
{
    std::string const page
        = unreachable_page("Corvana", "", { "https://corvana.example/", LoadFailure::Certificate, "" });
    EXPECT_NE(page.find("certificate is not trusted"), std::string::npos);
    EXPECT_EQ(page.find("tried again by itself"), std::string::npos);
    // Among the failures listed, only a certificate failure is not retried by itself; each other
    // one is.
    EXPECT_FALSE(retries_by_itself(LoadFailure::Certificate));
    for (auto failure : { LoadFailure::NoNetwork, LoadFailure::HostNotFound, LoadFailure::NoAnswer,
             LoadFailure::TimedOut, LoadFailure::Other })
        EXPECT_TRUE(retries_by_itself(failure));
}

TEST(UnreachablePage, RetriesWaitLongerEachTimeUpToHalfAMinute)
{
    struct Case {
        unsigned attempt;
        long seconds;
    } const cases[] = { { 0, 2 }, { 1, 4 }, { 2, 8 }, { 3, 16 }, { 4, 30 }, { 5, 30 }, { 4000000000u, 30 } };
    for (auto const& c : cases)
        EXPECT_EQ(retry_delay(c.attempt).count(), c.seconds) << c.attempt;
}

}
}
