// Links to files that the web view cannot show (a type it has no viewer for, and no
// attachment header): each is saved once under its name, with the notices of every
// download, and the page that linked to it stays and goes on working.
#include "page_support.h"

#include <gmock/gmock.h>

namespace e2e {
namespace {

using ::testing::UnorderedElementsAre;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

std::string const started_notice = "Start downloading~";
std::string const saved_notice = "Download successful, saved to download directory~";
std::string const failed_notice = "Download failed, please check your network connection~";

struct UnshownFile {
    char const* link; // its id on pages/unshown-types.html
    char const* path;
    unsigned status;
    char const* type;
    char const* saved_as; // nullptr: no file
};

UnshownFile const unshown_files[] = {
    { "octet-bin", "/files/data.bin", 200, "application/octet-stream", "data.bin" },
    { "unknown-dat", "/files/table.dat", 200, "application/x-corvana-table", "table.dat" },
    // An error page is not the file: the download fails and leaves nothing.
    { "missing-bin", "/files/missing.bin", 404, "application/octet-stream", nullptr },
};

std::string body_of(UnshownFile const& file)
{
    return std::string("bytes of ") + file.path + "\n\x00\xff";
}

class UnshownTypes : public Session { };

TEST_F(UnshownTypes, LinksToThemSaveTheFileOnceAndThePageStays)
{
    for (auto const& file : unshown_files) {
        server.route(file.path, [file](Request const&) {
            return Response {
                .status = file.status, .headers = { { "Content-Type", file.type } }, .body = body_of(file)
            };
        });
    }
    server.route("/", [](Request const&) { return Response::redirect("/unshown-types.html"); });
    auto& run = start(corvana);
    auto const page = Json::parse(server.wait_report("page"));
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);

    std::map<std::string, std::string> expected;
    for (auto const& file : unshown_files) {
        SCOPED_TRACE(file.link);
        click(window, point_of(page["places"][file.link]));
        // Reports may overtake one another on their way to the server.
        std::vector<std::string> notices;
        for (auto const& notice : wait_reports(server, "notice", 2))
            notices.push_back(Json::parse(notice).string());
        EXPECT_THAT(
            notices, UnorderedElementsAre(started_notice, file.saved_as ? saved_notice : failed_notice));
        if (file.saved_as)
            expected[file.saved_as] = body_of(file);
        EXPECT_EQ(folder_files(sandbox.downloads()), expected);
    }

    // The same document, still taking clicks: no link replaced or reloaded it.
    click(window, point_of(page["places"]["still-here"]));
    EXPECT_EQ(Json::parse(server.wait_report("still-here")).string(), page["token"].string());
    std::size_t pages = 0;
    for (auto const& request : server.requests())
        pages += request.path == "/unshown-types.html";
    EXPECT_EQ(pages, 1u);
    EXPECT_EQ(folder_files(sandbox.downloads()), expected);
}

}
}
