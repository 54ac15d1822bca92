// The HTTP client against a server of the test on loopback that paces its answer.
#include "../unit/environment_fixture.h"
#include "../unit/fake_application.h"
#include "app/download_commands.h"
#include "platform/gtk/curl_http_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace quarn::shell {
namespace {

using namespace std::chrono_literals;

// Answers one GET on 127.0.0.1 with a body of `pieces` pieces of `piece` bytes,
// `delay` apart, announced in full by Content-Length.
class PacedServer {
public:
    // Binding with port 0 lets the kernel pick a free loopback port, which getsockname then reads
    // back into m_port. Any failing step throws before the thread starts. The thread is started
    // last, so the listener and the port are set before serve runs.
    PacedServer(std::size_t pieces, std::size_t piece, std::chrono::milliseconds delay)
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, 1) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([=, this] { serve(pieces, piece, delay); });
    }
    // Order matters: m_stop stops the paced loop after its current piece, and shutdown wakes an
    // accept still blocked in serve. The listener is closed only after the join, so the thread
    // never uses a closed descriptor.
    ~PacedServer()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/file"; }

private:
    // Accepts a single connection and reads only until the blank line that ends the headers, or
    // until end of file or an error; any request body is ignored. Content-Length is pieces times
    // piece, for example 100 × 1 = 100. MSG_NOSIGNAL makes a client that hung up end the loop
    // through a failed send instead of raising SIGPIPE in the test. Each piece waits `delay`
    // first, so even the first byte is paced.
    void serve(std::size_t pieces, std::size_t piece, std::chrono::milliseconds delay)
    {
        int const connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto const count = read(connection, buffer, sizeof buffer);
            if (count <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        std::string const head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(pieces * piece)
            + "\r\nConnection: close\r\n\r\n";
        bool open = send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0;
        std::string const bytes(piece, 'x');
        for (std::size_t i = 0; open && i < pieces && !m_stop; ++i) {
            std::this_thread::sleep_for(delay);
            open = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
        }
        close(connection);
    }

    int m_listener { -1 };
    std::uint16_t m_port { 0 };
    // Atomic, because the destructor sets it on the test's thread while serve reads it on its own.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

TEST(CurlHttpClient, ATransferSlowerThanTheFloorForAWholeWindowFails)
{
    // A byte every 200 ms, for a body that would take 20 s.
    PacedServer server(100, 1, 200ms);
    // The client fails a transfer that stays under 1024 bytes/s for a whole second.
    CurlHttpClient http(RateFloor { 1024, 1s });
    std::size_t received = 0;
    std::atomic<bool> cancelled { false };
    auto const start = std::chrono::steady_clock::now();
    auto outcome = http.get(
        server.url(),
        [&](std::string_view bytes) {
            received += bytes.size();
            return true;
        },
        cancelled);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "the server sent less than 1024 bytes/s for 1 s");
    // The failure comes long before the 20 s the full body would take, so fewer than its 100 bytes
    // have arrived.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_LT(received, 100u);
}

TEST(CurlHttpClient, AMovingTransferLongerThanTheWindowFinishes)
{
    // 10 KiB/s for about 3 s, against a floor of 1 KiB/s over 1 s.
    PacedServer server(30, 1024, 100ms);
    CurlHttpClient http(RateFloor { 1024, 1s });
    std::size_t received = 0;
    std::atomic<bool> cancelled { false };
    auto outcome = http.get(
        server.url(),
        [&](std::string_view bytes) {
            received += bytes.size();
            return true;
        },
        cancelled);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(received, 30u * 1024);
}

TEST(CurlHttpClient, ATricklingDownloadFailsWithItsReasonAndLeavesNoFile)
{
    PacedServer server(100, 1, 200ms);
    CurlHttpClient http(RateFloor { 1024, 1s });
    quarn::testing::TemporaryFolder home;
    quarn::testing::FakeApplication application;
    std::atomic<bool> cancelled { false };
    TransferGate transfers;
    auto const downloads = home.path() / "Downloads";
    // The download folder is created only when the command asks for it.
    CommandContext context { application, http,
        quarn::testing::fixed_environment({ { "HOME", home.path() } }),
        [&]() -> Result<std::filesystem::path> {
            std::filesystem::create_directories(downloads);
            return downloads;
        },
        cancelled, transfers };
    auto outcome = download_file(context, { server.url(), "slow.bin" });
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "Network Error: the server sent less than 1024 bytes/s for 1 s");
    // The partial file is removed when the transfer fails.
    EXPECT_TRUE(std::filesystem::is_empty(home.path() / "Downloads"));
    // Two scripts are posted to the page, and the last one is the failure toast.
    ASSERT_EQ(application.posted.size(), 2u);
    EXPECT_EQ(application.posted.back().second,
        "quarnToast(\"Download failed, please check your network connection~\");");
}

}
}
