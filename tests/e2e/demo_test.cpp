// The demo that scripts/run.sh starts: its page, built into the program, loads and
// looks for the loopback file server, and its first control saves a file from there.
#include "harness/files.h"
#include "harness/session.h"
#include "page_support.h"

#include <gmock/gmock.h>

namespace e2e {
namespace {

using namespace std::chrono_literals;

class Demo : public Session {
protected:
    // The loopback server that scripts/run.sh starts beside the demo, on its port.
    TestServer files { TestServer::Options { .http_port = 17380, .https_port = 17443 } };
};

TEST_F(Demo, PageLoadsAndSavesAFileFromTheLoopbackServer)
{
    std::string const notes = read_file(E2E_DEMO_SERVED "/notes.txt");
    ASSERT_FALSE(notes.empty());
    files.route("/notes.txt", [notes](Request const&) {
        return Response { .headers = { { "Content-Type", "text/plain" } }, .body = notes };
    });

    auto& run = start(E2E_TEST_PROGRAM(CORVANA_DEMO));
    auto const& window = run.window();
    // The page's script asks whether the server is there as soon as it runs.
    files.wait_request("/notes.txt");
    EXPECT_EQ(window.title(), "Corvana Demo");

    // Return presses the focused "Save notes.txt"; a web view that has not shown the
    // page yet drops the key, so it is pressed again until the file comes.
    std::map<std::string, std::string> saved;
    for (int attempt = 0; attempt < 6 && !saved.contains("notes.txt"); ++attempt) {
        window.press_keys("Return");
        try {
            saved = wait_for_files(sandbox.downloads(), { "notes.txt" }, 5s);
        } catch (HarnessFailure const&) {
        }
    }
    ASSERT_TRUE(saved.contains("notes.txt")) << "no notes.txt in the Downloads folder";
    EXPECT_EQ(saved["notes.txt"], notes);
    EXPECT_THAT(files.requests(), testing::Contains(testing::Field(&RecordedRequest::method, "GET")));
}

}
}
