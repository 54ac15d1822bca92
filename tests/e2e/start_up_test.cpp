// Start-up as a user meets it: the data dir in XDG_DATA_HOME, and the starts that
// stop with a message before any window appears.
#include "harness/files.h"
#include "harness/session.h"
#include "platform/gtk/page_drawing.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::MatchesRegex;
using namespace std::string_literals;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

std::set<std::string> entries(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

ino_t inode(fs::path const& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The environment of each of the session's web processes: every process of the
// session is the test's own.
std::vector<std::string> web_process_environments()
{
    std::vector<std::string> found;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "WebKitWebProces")
            continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        found.emplace_back(std::istreambuf_iterator<char>(environ), std::istreambuf_iterator<char>());
    }
    return found;
}

class StartUp : public Session { };

TEST_F(StartUp, FirstStartCreatesTheDataDirAndASecondStartCreatesNothing)
{
    auto const data_dir = sandbox.data_home() / "Corvana";
    auto expected = entries(sandbox.data_home());
    expected.insert("Corvana");

    auto& first = start(corvana);
    first.window();
    EXPECT_TRUE(fs::is_directory(data_dir));
    EXPECT_EQ(entries(sandbox.data_home()), expected);
    auto const folder = inode(data_dir);
    first.close();
    EXPECT_EQ(first.wait_exit(), 0) << first.stderr_text();

    auto& second = start(corvana);
    second.window();
    EXPECT_EQ(entries(sandbox.data_home()), expected);
    EXPECT_EQ(inode(data_dir), folder) << "the data dir was made anew";
}

TEST_F(StartUp, AFileNamedLikeTheDataDirIsLeftAsItIs)
{
    auto const data_dir = sandbox.data_home() / "Corvana";
    std::ofstream(data_dir) << "not a folder\n";

    // Start-up goes on: the window shows the web application.
    auto& run = start(corvana);
    run.window();
    (void)server.wait_report("page");
    EXPECT_TRUE(fs::is_regular_file(data_dir));
    EXPECT_EQ(read_file(data_dir), "not a folder\n");
}

// Without a GPU the web engine's compositing would draw on a software rasterizer, slower
// and some 80 MiB bigger than drawing on the processor: the program turns it off
// before the web engine starts, and the page still shows.
TEST_F(StartUp, WithoutAGraphicsDeviceTheWebContentIsDrawnWithoutCompositing)
{
    if (quarn::shell::has_graphics_device("/dev"))
        GTEST_SKIP() << "this machine has a device that draws graphics";
    auto& run = start(corvana);
    run.window();
    (void)server.wait_report("page");
    auto const environments = web_process_environments();
    ASSERT_FALSE(environments.empty()) << "no web process";
    for (auto const& environment : environments) {
        EXPECT_NE(environment.find("WEBKIT_DISABLE_COMPOSITING_MODE=1\0"s), std::string::npos);
    }
}

// Under NVIDIA's own driver the web engine's DMA-BUF renderer leaves the window blank:
// the program sees the driver's devices in /dev and turns that renderer off before the
// web engine starts, keeping the compositing of a GPU that draws. The user's own value
// stands. The browser it opens for the page's window.open gets the user's variables
// alone.
struct NvidiaStart {
    char const* name;
    std::vector<std::string> users_variables;
    char const* web_process_variable; // the whole entry of the web processes' environment
    char const* browser_variables; // as Sandbox::browser_webkit_environment gives them
};

NvidiaStart const nvidia_starts[] = {
    { "program_chooses", {}, "WEBKIT_DISABLE_DMABUF_RENDERER=1", "" },
    { "user_chose", { "WEBKIT_DISABLE_DMABUF_RENDERER=0" }, "WEBKIT_DISABLE_DMABUF_RENDERER=0",
        "WEBKIT_DISABLE_DMABUF_RENDERER=0\nWEBKIT_DISABLE_DMABUF_RENDERER=0\n" },
};

class UnderNvidiasDriver : public Session, public ::testing::WithParamInterface<NvidiaStart> { };

TEST_P(UnderNvidiasDriver, TheWebContentIsDrawnWithoutTheDmabufRendererUnlessTheUserChose)
{
    server.route("/", [](Request const&) { return Response::redirect("/window-open.html"); });
    auto& run = start(corvana, { .nvidia_devices = true, .environment = GetParam().users_variables });
    run.window();
    // The page stands at /second.html once its window.open calls are done.
    EXPECT_EQ(Json::parse(server.wait_report("page"))["path"].string(), "/second.html");
    auto const environments = web_process_environments();
    ASSERT_FALSE(environments.empty()) << "no web process";
    for (auto const& environment : environments) {
        EXPECT_NE(environment.find(GetParam().web_process_variable + "\0"s), std::string::npos);
        EXPECT_EQ(environment.find("WEBKIT_DISABLE_COMPOSITING_MODE="s), std::string::npos)
            << "NVIDIA's GPU draws graphics";
    }
    EXPECT_EQ(sandbox.wait_opened_urls(2).size(), 2u);
    EXPECT_EQ(sandbox.browser_webkit_environment(), GetParam().browser_variables);
}

INSTANTIATE_TEST_SUITE_P(StartUp, UnderNvidiasDriver, ::testing::ValuesIn(nvidia_starts),
    [](auto const& info) { return std::string(info.param.name); });

struct FatalStart {
    char const* name;
    TestProgram program;
    char const* message; // the whole line on stderr, as a regular expression
    bool data_dir_made; // fatal stops come after the data dir, except a config that does not parse
};

FatalStart const fatal_starts[] = {
    { "unparsable_app_config", E2E_TEST_PROGRAM(CORVANA_E2E_UNPARSABLE),
        "Failed to parse quarn config: .*dark_mode.*", false },
    { "no_window_entry", E2E_TEST_PROGRAM(CORVANA_E2E_NO_WINDOWS),
        "At least one window configuration is required", true },
    { "url_type_Web", E2E_TEST_PROGRAM(CORVANA_E2E_URL_TYPE_CAPITALIZED), "url type can only be web or local",
        true },
    { "data_url", E2E_TEST_PROGRAM(CORVANA_E2E_DATA_URL),
        "Failed to build window: web url \"data:text/html,<p>Corvana</p>\" must be an http or https address, "
        "not "
        "data",
        true },
    { "ftp_url", E2E_TEST_PROGRAM(CORVANA_E2E_FTP_URL),
        "Failed to build window: web url \"ftp://corvana.test/\" must be an http or https address, not ftp",
        true },
    // Values the reader takes but no window or shortcut can be made of.
    { "width_beyond_doubles", E2E_TEST_PROGRAM(CORVANA_E2E_WIDTH_BEYOND_DOUBLES),
        "width must be from 1 to 16384 logical pixels, not inf", true },
    { "height_negative", E2E_TEST_PROGRAM(CORVANA_E2E_HEIGHT_NEGATIVE),
        "height must be from 1 to 16384 logical pixels, not -5", true },
    { "shortcut_misspelt", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_MISSPELT),
        "Error registering global evoke shortcuts!: `Shfit` is neither a modifier nor a key", true },
};

class FatalStop : public Session, public ::testing::WithParamInterface<FatalStart> { };

TEST_P(FatalStop, EndsWithItsMessageAndANonZeroStatus)
{
    auto const& fatal = GetParam();
    auto const before = entries(sandbox.data_home());

    auto& run = start(fatal.program);
    EXPECT_NE(run.wait_exit(), 0);
    EXPECT_THAT(lines(run.stderr_text()), Contains(MatchesRegex(fatal.message))) << run.stderr_text();

    auto after = entries(sandbox.data_home());
    if (fatal.data_dir_made) {
        EXPECT_EQ(after.erase("Corvana"), 1u) << "no data dir";
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Start, FatalStop, ::testing::ValuesIn(fatal_starts),
    [](auto const& info) { return std::string(info.param.name); });

}
}
