// A site that cannot be reached gets the program's own page, which loads the site by
// itself once it answers; a certificate that does not fit gets that page with no retry.
#include "harness/session.h"

#include <thread>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The text the window shows, as the user would copy it: everything selected, read
// back from the X primary selection.
std::string shown_text(XWindow const& window)
{
    window.press_keys("ctrl+a");
    return run_command({ "xclip", "-o", "-selection", "primary" }).out;
}

std::string wait_shown_text(XWindow const& window, std::string_view part,
    std::source_location where = std::source_location::current())
{
    auto const deadline = std::chrono::steady_clock::now() + 30s;
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
        text = shown_text(window);
        if (text.find(part) != std::string::npos)
            return text;
        std::this_thread::sleep_for(300ms);
    }
    throw HarnessFailure(
        "the window never showed \"" + std::string(part) + "\"; last shown:\n" + text, where);
}

class UnreachableSite : public Session { };

TEST_F(UnreachableSite, ShowsTheProgramsPageAndLoadsTheSiteOnceItAnswers)
{
    auto& run = start(E2E_TEST_PROGRAM(CORVANA_E2E_UNREACHABLE));
    auto const text = wait_shown_text(run.window(), "cannot reach the site");
    EXPECT_NE(text.find("Corvana cannot reach the site"), std::string::npos) << text;
    EXPECT_NE(text.find("http://corvana.test:8080/"), std::string::npos) << text;
    EXPECT_NE(text.find("The site did not answer."), std::string::npos) << text;
    EXPECT_NE(text.find("tried again by itself"), std::string::npos) << text;
    EXPECT_NE(text.find("Try again"), std::string::npos) << text;

    // Nobody touches the window: the program notices the site by itself.
    TestServer late({ .http_port = 8080, .https_port = 8443 });
    auto const page = Json::parse(late.wait_report("page", 40s));
    EXPECT_EQ(page["path"].string(), "/");
}

TEST_F(UnreachableSite, AnUntrustedCertificateIsNamedAndNeverRetried)
{
    auto& run = start(E2E_TEST_PROGRAM(CORVANA_E2E_UNTRUSTED));
    auto const text = wait_shown_text(run.window(), "cannot reach the site");
    EXPECT_NE(text.find("https://ip6-localhost/"), std::string::npos) << text;
    EXPECT_NE(text.find("certificate is not trusted"), std::string::npos) << text;
    EXPECT_EQ(text.find("tried again by itself"), std::string::npos) << text;
}

}
}
