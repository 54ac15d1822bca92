// A window entry of the "local" kind shows the program's own asset store: "index.html"
// is the program's origin itself, and a relative path is a page of the store. Pages of
// the program's own origin may use the page bridge.
#include "harness/session.h"

#include <gmock/gmock.h>

namespace e2e {
namespace {

class LocalLocation : public Session { };

TEST_F(LocalLocation, LoadsPagesOfTheAssetStore)
{
    struct Case {
        TestProgram program;
        std::string href;
    } const cases[] = {
        { E2E_TEST_PROGRAM(CORVANA_E2E_LOCAL_INDEX), "quarn://app/" },
        { E2E_TEST_PROGRAM(CORVANA_E2E_LOCAL_PAGE), "quarn://app/sub/page.html" },
    };
    // Both builds have the same identifier: one runs at a time.
    for (auto const& c : cases) {
        auto& run = start(c.program);
        auto const asset = Json::parse(server.wait_report("asset"));
        EXPECT_EQ(asset["href"].string(), c.href);
        EXPECT_EQ(asset["outcome"]["error"].string(), "command no_such_command not found");
        EXPECT_EQ(asset["config"]["url_type"].string(), "local");
        run.close();
        EXPECT_EQ(run.wait_exit(), 0) << run.stderr_text();
    }
}

}
}
