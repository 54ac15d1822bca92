// Files offered the way web applications offer them, by the libraries they use for it
// (FileSaver.js, jsPDF, SheetJS), as the test setup fetched them from the npm registry
// (fetch_page_libraries.sh): every file lands whole under its own name.
#include "harness/files.h"
#include "harness/session.h"
#include "page_support.h"

#include <glib.h>
#include <gmock/gmock.h>

#include <map>
#include <set>
#include <string>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

fs::path const libraries = E2E_PAGE_LIBRARIES_DIR;

std::string decoded(std::string const& base64)
{
    gsize length = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &length);
    std::string text(reinterpret_cast<char const*>(bytes), length);
    g_free(bytes);
    return text;
}

class LibrarySaves : public Session {
protected:
    LibrarySaves()
    {
        server.route("/", [](Request const&) { return Response::redirect("/library-saves.html"); });
        for (std::string name : { "FileSaver.min.js", "jspdf.umd.min.js", "xlsx.full.min.js" }) {
            server.route("/libraries/" + name, [script = read_file(libraries / name)](Request const&) {
                return Response { 200, { { "Content-Type", "text/javascript" } }, script };
            });
        }
    }

    // The libraries must be there: a test that ran without them would show nothing.
    void SetUp() override
    {
        for (std::string name : { "FileSaver.min.js", "jspdf.umd.min.js", "xlsx.full.min.js" }) {
            ASSERT_TRUE(fs::exists(libraries / name))
                << "the test setup did not fetch " << name << " into " << libraries << ": "
                << (fs::exists(libraries / "fetch-error.txt")
                           ? read_file(libraries / "fetch-error.txt")
                           : "no fetch ran (build the target e2e_page_libraries)");
        }
    }
};

// An application exporting one thing as text, PDF and spreadsheet, one save right after
// the other in one task: all three land.
TEST_F(LibrarySaves, ThreeLibrariesSavingOneAfterAnotherEachLand)
{
    start(corvana);
    auto const offered = Json::parse(server.wait_report("offered"));
    std::map<std::string, std::string> const expected {
        { "notes.txt", decoded(offered[0].string()) },
        { "report.pdf", decoded(offered[1].string()) },
        { "sales.xlsx", decoded(offered[2].string()) },
    };
    EXPECT_EQ(expected.at("notes.txt"), "Notes of the day\n");
    EXPECT_THAT(expected.at("report.pdf"), StartsWith("%PDF-"));
    EXPECT_THAT(expected.at("sales.xlsx"), StartsWith("PK\x03\x04"));

    auto const files = wait_for_files(sandbox.downloads(), { "notes.txt", "report.pdf", "sales.xlsx" });
    std::string landed;
    for (auto const& [name, bytes] : files)
        landed += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
    EXPECT_TRUE(files == expected) << "each file whole, and nothing more; the folder holds" << landed;
    std::multiset<std::string> shown;
    for (auto const& toast : wait_reports(server, "toast", 6))
        shown.insert(Json::parse(toast)["text"].string());
    EXPECT_EQ(shown.count("Start downloading~"), 3u);
    EXPECT_EQ(shown.count("Download successful, saved to download directory~"), 3u);
}

}
}
