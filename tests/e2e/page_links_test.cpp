// The page scripts and links in the real program: which clicks become native downloads
// and under which names, the anchors that pages make for their own data (each saved as
// exactly one file), window.open, and a page of the exempt host.
#include "page_support.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sys/stat.h>

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

std::string const started_notice = "Start downloading~";
std::string const saved_notice = "Download successful, saved to download directory~";

// The files behind the links, each with bytes of its own.
std::map<std::string, std::string> const served_files {
    { "/files/report.PDF", "an upper-case extension" },
    { "/files/report.pdf", "a report behind a query" },
    { "/view", "a viewer of a.pdf" },
    { "/files/my file.pdf", "a name with an escape" }, // the server's paths come decoded
    { "/files/blank.pdf", "a file for a new window" },
    { "/files/marker.pdf", "the last download" },
};

class PageLinks : public Session {
protected:
    void SetUp() override
    {
        for (auto const& [path, body] : served_files)
            server.route(path, [body](Request const&) { return Response { .body = body }; });
    }

    void start_at(std::string const& page)
    {
        server.route("/", [page](Request const&) { return Response::redirect(page); });
    }

    std::string text_of(std::string const& path) { return served_files.at(path); }
};

struct LinkClick {
    char const* link;
    char const* modifier; // "" for a plain click
    bool diverted; // cancelled by the page scripts and handed to the native download
};

LinkClick const link_clicks[] = {
    { "upper-pdf", "", true }, // the extension test ignores case
    { "pdf-query", "", false }, // the address ends in its query, not in .pdf
    { "pdf-query-named", "", true }, // a download name makes any link a download
    { "pdf-query", "ctrl", true }, // so does Control
    { "view", "", true }, // the query ends in .pdf; the name is the path's last segment
    { "ordinary", "", false }, //
    { "ordinary", "ctrl", true }, // Control-click saves the page itself
    { "escaped", "", true }, // saved as it is written, escape included
    { "empty-download", "", false }, // an empty download name is no download name
    { "blank-pdf", "", true }, // downloaded, and opened in the default browser
};

TEST_F(PageLinks, ClicksBecomeNativeDownloadsByAddressNameAndKeys)
{
    start_at("/links.html");
    auto& run = start(corvana);
    auto const links = Json::parse(server.wait_report("links"));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    for (auto const& link_click : link_clicks) {
        SCOPED_TRACE(
            std::string(link_click.link) + (*link_click.modifier ? " with " : "") + link_click.modifier);
        auto const where = point_of(links[link_click.link]);
        if (*link_click.modifier)
            click_with(window, link_click.modifier, where);
        else
            click(window, where);
        auto const seen = Json::parse(server.wait_report("click"));
        EXPECT_EQ(seen["id"].string(), link_click.link);
        EXPECT_EQ(seen["diverted"].boolean(), link_click.diverted);
        // A link without a target of its own stays in the window.
        EXPECT_EQ(seen["target"].string(), std::string(link_click.link) == "blank-pdf" ? "_blank" : "_self");
    }

    std::map<std::string, std::string> const expected {
        { "report.PDF", text_of("/files/report.PDF") },
        { "named.pdf", text_of("/files/report.pdf") },
        { "report.pdf", text_of("/files/report.pdf") },
        { "view", text_of("/view") },
        { "my%20file.pdf", text_of("/files/my file.pdf") },
        { "blank.pdf", text_of("/files/blank.pdf") },
    };
    std::set<std::string> names { "second.html" };
    for (auto const& [name, bytes] : expected)
        names.insert(name);
    auto files = wait_for_files(sandbox.downloads(), names);
    EXPECT_THAT(files["second.html"], HasSubstr("<title>Corvana test: second page</title>"));
    files.erase("second.html");
    EXPECT_EQ(files, expected);

    EXPECT_THAT(sandbox.wait_opened_urls(1), UnorderedElementsAre("https://corvana.test/files/blank.pdf"));
}

// Files the anchors of anchors.html save: in-page data, never fetched from the server.
std::map<std::string, std::string> const anchor_files {
    { "hooked.txt", "hooked, with a name" },
    { "data.bin", std::string("\x00\x01\x02\xfe\xff\n\r", 7) },
    { "octet-stream;base64,aGk=", "hi" },
    { "plain.txt", "plain text,\xe2\x9c\x93" },
    { "markup.txt", "from the markup" },
    { "revoked.txt", "revoked right after the click" },
};

TEST_F(PageLinks, AnchorsMadeByThePageSaveTheirDataAsExactlyOneFile)
{
    start_at("/anchors.html");
    auto& run = start(corvana);
    auto const marker = point_of(Json::parse(server.wait_report("marker")));
    auto const unnamed = Json::parse(server.wait_report("anchors-saved"))["unnamed"].string();

    auto expected = anchor_files;
    expected.emplace(unnamed, "hooked, without a name");
    std::set<std::string> names;
    for (auto const& [name, bytes] : expected)
        names.insert(name);
    EXPECT_EQ(wait_for_files(sandbox.downloads(), names), expected);

    // Revoking an address lets its object go; the page's own revoke still happens.
    EXPECT_EQ(Json::parse(server.wait_report("revoked")),
        Json::parse(R"({"added": 1, "kept": true, "revoked": false, "revokedStillServes": false})"));

    // The web view's own download of a saved click would have started long before this
    // last one ends, and shown its notices.
    wait_until_page_takes_input(server, run.window());
    click(run.window(), marker);
    expected.emplace("marker.pdf", text_of("/files/marker.pdf"));
    names.insert("marker.pdf");
    std::vector<std::string> notices;
    for (auto const& notice : wait_reports(server, "notice", 2 * expected.size()))
        notices.push_back(Json::parse(notice).string());
    EXPECT_EQ(std::count(notices.begin(), notices.end(), started_notice), expected.size());
    EXPECT_EQ(std::count(notices.begin(), notices.end(), saved_notice), expected.size());
    EXPECT_EQ(wait_for_files(sandbox.downloads(), names), expected);
}

TEST_F(PageLinks, WindowOpenNavigatesForSizedPopUpsAndOtherwiseOpensTheBrowser)
{
    start_at("/window-open.html");
    ::umask(027);
    start(corvana);

    // The page stands at /app/page?x=1 when it calls window.open.
    EXPECT_EQ(Json::parse(server.wait_report("page"))["path"].string(), "/second.html");
    std::vector<Json> calls;
    for (auto const& call : wait_reports(server, "saved-open", 4))
        calls.push_back(Json::parse(call));
    EXPECT_THAT(calls,
        UnorderedElementsAre(Json::parse(R"(["help", null, null])"), Json::parse("[null, null, null]"),
            Json::parse(R"(["/app/sign-in", "AppleAuthentication", null])"),
            Json::parse(R"(["/second.html", "popup", "width=400,height=300"])")));
    EXPECT_THAT(sandbox.wait_opened_urls(2),
        UnorderedElementsAre("https://corvana.test/app/help", "https://corvana.test/app/undefined"));
    EXPECT_EQ(sandbox.browser_webkit_environment(), "");
    // The browser makes its files as the user asked, not as the program makes its own.
    EXPECT_THAT(sandbox.browser_umasks(), ElementsAre("0027", "0027"));
}

TestProgram const on_exempt_host = E2E_TEST_PROGRAM(CORVANA_E2E_EXEMPT_HOST);

TEST_F(PageLinks, AnExemptHostKeepsItsLinksButItsAnchorsAreStillSaved)
{
    OutsideSite site("www.example.org", 8443, E2E_PAGE_FILES "/outside");
    auto& run = start(on_exempt_host);
    auto const links = Json::parse(server.wait_report("links"));

    EXPECT_EQ(wait_for_files(sandbox.downloads(), { "exempt-blob.txt", "exempt-data.bin" }),
        (std::map<std::string, std::string> {
            { "exempt-blob.txt", "from an exempt host" }, { "exempt-data.bin", "exempt" } }));

    auto const& window = run.window();
    wait_until_page_takes_input(server, window);
    for (auto const& [link, modifier] : std::vector<std::pair<std::string, std::string>> {
             { "pdf", "" }, { "named", "" }, { "ordinary", "ctrl" } }) {
        SCOPED_TRACE(link);
        auto const where = point_of(links[link]);
        if (modifier.empty())
            click(window, where);
        else
            click_with(window, modifier, where);
        auto const seen = Json::parse(server.wait_report("click"));
        EXPECT_EQ(seen["id"].string(), link);
        EXPECT_FALSE(seen["diverted"].boolean());
    }
    // Nothing asked the test server for the links' files.
    std::vector<std::string> paths;
    for (auto const& request : server.requests())
        paths.push_back(request.path);
    EXPECT_THAT(paths, ::testing::Each(::testing::Eq("/report")));
}

}
}
