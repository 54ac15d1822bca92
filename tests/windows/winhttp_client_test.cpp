// WinHttpClient through wine's WinHTTP against the loopback server of
// http_test_server.py, which runs this program and names itself in CORVANA_TEST_SERVER.
#include "platform/win32/winhttp_client.h"

#include "app/download_commands.h"
#include "core/path_text.h"
#include "environment_fixture.h"
#include "fake_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace quarn::win32 {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string server()
{
    char const* address = std::getenv("CORVANA_TEST_SERVER");
    return address ? address : "";
}

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

struct Fetched {
    Result<void> result;
    std::string body;
};

Fetched fetch(std::string const& path, RateFloor floor = {})
{
    std::atomic<bool> cancelled { false };
    std::string body;
    WinHttpClient client(floor);
    auto result = client.get(
        server() + path,
        [&](std::string_view bytes) {
            body.append(bytes);
            return true;
        },
        cancelled);
    return { std::move(result), std::move(body) };
}

class WinHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server().empty()) << "run me through http_test_server.py"; }
};

TEST_F(WinHttpClientTest, HandsTheWholeBodyToTheSink)
{
    for (auto [path, size] : { std::pair { "/body", 300'000 }, { "/chunked", 300'000 }, { "/empty", 0 } }) {
        auto fetched = fetch(path);
        ASSERT_TRUE(fetched.result) << path << ": " << fetched.result.error();
        EXPECT_EQ(fetched.body, pattern(size)) << path;
    }
}

TEST_F(WinHttpClientTest, FollowsRelativeAndAbsoluteRedirects)
{
    // Four hops of 301 and 307, the last to an absolute address.
    auto fetched = fetch("/hop/3");
    ASSERT_TRUE(fetched.result) << fetched.result.error();
    EXPECT_EQ(fetched.body, pattern(300'000));
}

TEST_F(WinHttpClientTest, FailsWithTheCauseAndHandsOnNothingOfAFailedAnswer)
{
    struct Case {
        std::string path;
        std::string cause;
    };
    for (auto const& [path, cause] : std::initializer_list<Case> {
             { "/to/ftp", "scheme \"ftp\"" },
             { "/to/file", "scheme \"file\"" },
             { "/loop", "redirected more than 10 times" },
             { "/missing", "404" },
         }) {
        auto fetched = fetch(path);
        ASSERT_FALSE(fetched.result) << path;
        EXPECT_THAT(fetched.result.error(), HasSubstr(cause)) << path;
        EXPECT_EQ(fetched.body, "") << path;
    }
}

TEST_F(WinHttpClientTest, ACutConnectionIsAFailure)
{
    auto cut = fetch("/cut");
    ASSERT_FALSE(cut.result);
    EXPECT_THAT(cut.result.error(), HasSubstr("closed after 1000 of 100000 bytes"));
    // A chunked body cut between chunks is not tried: wine's WinHTTP reports its end
    // as a complete body.
}

TEST_F(WinHttpClientTest, AServerThatCannotBeReachedIsAFailure)
{
    // Port 1 of this computer, where nothing listens.
    std::atomic<bool> cancelled { false };
    WinHttpClient client;
    auto result = client.get(
        "http://127.0.0.1:1/", [](std::string_view) { return true; }, cancelled);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("could not be reached"));
}

TEST_F(WinHttpClientTest, ACertificateTheSystemDoesNotTrustIsRefused)
{
    char const* secure = std::getenv("CORVANA_TEST_TLS_SERVER");
    ASSERT_NE(secure, nullptr);
    std::atomic<bool> cancelled { false };
    std::string body;
    WinHttpClient client;
    auto result = client.get(
        std::string(secure) + "/body",
        [&](std::string_view bytes) {
            body.append(bytes);
            return true;
        },
        cancelled);
    ASSERT_FALSE(result);
    // Windows names the certificate's fault; wine reports a failed secure channel.
    EXPECT_THAT(result.error(), ::testing::AnyOf(HasSubstr("certificate"), HasSubstr("secure")));
    EXPECT_EQ(body, "");
}

TEST_F(WinHttpClientTest, AStalledTransferMeetsTheRateFloor)
{
    auto fetched = fetch("/stall", { 1000, 2s });
    ASSERT_FALSE(fetched.result);
    EXPECT_THAT(fetched.result.error(), HasSubstr("less than 1000 bytes/s for 2 s"));
}

TEST_F(WinHttpClientTest, CancellingStopsAStalledTransfer)
{
    // The server never finishes: only the cancel flag ends the transfer.
    std::atomic<bool> cancelled { false };
    std::atomic<bool> started { false };
    std::thread canceller([&] {
        while (!started.load())
            std::this_thread::sleep_for(10ms);
        cancelled.store(true);
    });
    WinHttpClient client;
    auto result = client.get(
        server() + "/stall",
        [&](std::string_view) {
            started.store(true);
            return true;
        },
        cancelled);
    canceller.join();
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), HasSubstr("stopped"));
}

TEST_F(WinHttpClientTest, ASinkThatRefusesStopsTheTransfer)
{
    std::atomic<bool> cancelled { false };
    int pieces = 0;
    WinHttpClient client;
    auto result = client.get(
        server() + "/body",
        [&](std::string_view) {
            ++pieces;
            return false;
        },
        cancelled);
    EXPECT_FALSE(result);
    EXPECT_EQ(pieces, 1);
}

// The download command over this client, into a real folder: what the page's
// download_file does on Windows, without the web view.
TEST_F(WinHttpClientTest, DownloadFileLandsTheWholeBodyOrNothing)
{
    testing::TemporaryFolder home;
    auto const downloads = home.path() / "Downloads";
    testing::FakeApplication application;
    WinHttpClient client;
    std::atomic<bool> cancelled { false };
    TransferGate transfers;
    CommandContext context { application, client, testing::fixed_environment({ { "LANG", "en_US.UTF-8" } }),
        [&]() -> Result<std::filesystem::path> {
            std::filesystem::create_directories(downloads);
            return downloads;
        },
        cancelled, transfers };
    auto files = [&] {
        std::map<std::string, std::string> found;
        for (auto const& entry : std::filesystem::directory_iterator(downloads)) {
            std::ifstream file(entry.path(), std::ios::binary);
            found[path_to_name(entry.path().filename())] = { std::istreambuf_iterator<char>(file), {} };
        }
        return found;
    };

    // Redirected twice, then saved; a second save of the name takes the next free one.
    for (int round = 0; round < 2; ++round) {
        auto saved = download_file(context, { server() + "/hop/1", "report.bin" });
        ASSERT_TRUE(saved) << saved.error();
    }
    std::map<std::string, std::string> const expected { { "report.bin", pattern(300'000) },
        { "report-1.bin", pattern(300'000) } };
    EXPECT_EQ(files(), expected);

    // A status of 400 or more and a connection cut mid-body fail and leave nothing:
    // no file under the name, no temporary file.
    for (char const* path : { "/missing", "/cut" }) {
        auto failed = download_file(context, { server() + path, "broken.bin" });
        EXPECT_FALSE(failed) << path;
        EXPECT_EQ(files(), expected) << path;
    }
}

}
}
