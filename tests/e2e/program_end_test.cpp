// How the program ends when the session or a terminal stops it, and what it finds
// of an earlier run in the Downloads folder and beside its own files.
#include "desktop_support.h"
#include "harness/files.h"
#include "harness/session.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

std::vector<std::string> downloads_folder(Sandbox const& sandbox)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(sandbox.downloads()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class StopSignal : public Session, public ::testing::WithParamInterface<int> { };

TEST_P(StopSignal, EndsLikeQuitAndLeavesNoHalfDownloads)
{
    serve_two_slow_downloads(server);

    auto& run = start(corvana);
    run.window();
    server.wait_request("/slow.bin");
    server.wait_request("/slow-attachment.bin");
    wait_until([&] { return downloads_folder(sandbox).size() == 3; }, "the downloads' temporary files");

    auto const stopped_at = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run.pid(), GetParam()), 0);
    EXPECT_EQ(run.wait_exit(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 5s);
    EXPECT_THAT(downloads_folder(sandbox), IsEmpty()) << "the stopped downloads left files behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
    [](auto const& info) { return std::string(sigabbrev_np(info.param)); });

class Leftovers : public Session { };

TEST_F(Leftovers, TemporaryFilesOfAnEarlierRunGoAtStartButNotThoseInUse)
{
    auto const plant = [&](std::string const& name, bool old) {
        auto const path = sandbox.downloads() / name;
        std::ofstream(path, std::ios::binary) << "half a file";
        if (old)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    };
    plant(".report.pdf.0123456789abcdef.part", true);
    plant(".0123456789abcdef.part", true);
    // Another running instance writes this one: it holds the lock.
    auto const busy = plant(".busy.bin.fedcba9876543210.part", true);
    int const held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Created a moment ago, perhaps by a writer that has yet to lock it.
    plant(".fresh.bin.00112233445566ff.part", false);
    // Names that are not the program's temporary files, and a folder that looks like one.
    for (std::string name : { "notes.txt", ".hidden.part", "film.mkv.part", ".x.0123456789ABCDEF.part",
             ".x.0123456789abcde.part", "..0123456789abcdef.part" })
        plant(name, true);
    fs::create_directory(sandbox.downloads() / ".dir.0123456789abcdef.part");

    auto& run = start(corvana);
    run.window();
    server.wait_report("page");
    // The sweep waits until the first page has loaded, so as not to slow the start.
    std::vector<std::string> const kept { "..0123456789abcdef.part", ".busy.bin.fedcba9876543210.part",
        ".dir.0123456789abcdef.part", ".fresh.bin.00112233445566ff.part", ".hidden.part",
        ".x.0123456789ABCDEF.part", ".x.0123456789abcde.part", "film.mkv.part", "notes.txt" };
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (downloads_folder(sandbox) != kept && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(downloads_folder(sandbox), kept);
    ::close(held);
}

// A run killed while it wrote the window state or the answers to sites' permission
// requests leaves the temporary file beside it; the next start removes it once it has
// lain there a minute, and nothing else of those folders.
TEST_F(Leftovers, TemporaryFilesBesideTheProgramsOwnFilesGoAtStart)
{
    auto const state_folder = sandbox.config_home() / "com.quarn.corvana";
    auto const data_dir = sandbox.data_home() / "Corvana";
    fs::create_directories(state_folder);
    fs::create_directories(data_dir);
    auto const plant = [&](fs::path const& path, bool old) {
        std::ofstream(path, std::ios::binary) << "{\"format\":";
        if (old)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    };
    auto const state = plant(state_folder / "..window-state.0123456789abcdef.part", true);
    auto const answers = plant(data_dir / ".site-permissions.json.0123456789abcdef.part", true);
    auto const fresh = plant(data_dir / ".site-permissions.json.fedcba9876543210.part", false);
    auto const other = plant(data_dir / "notes.part", true);

    auto& run = start(corvana);
    run.window();
    server.wait_report("page");
    wait_until(
        [&] { return !fs::exists(state) && !fs::exists(answers); }, "the sweep of the program's folders");
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));
}

}
}
