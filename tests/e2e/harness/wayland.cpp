/*
 * Starts a headless weston compositor and returns only once its socket takes connections, so a
 * program started afterwards can connect at once. The runtime folder is checked before weston is
 * launched, and the process is launched before any probing starts. The constructor then probes the
 * socket every 50 ms. It stops with a failure that includes weston's error output when weston has
 * ended or 10 s have passed.
 */
#include "harness/wayland.h"

#include "harness/failure.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace e2e {

namespace {

std::filesystem::path socket_path(std::source_location where)
{
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        throw HarnessFailure("XDG_RUNTIME_DIR is not set: run the test through run_isolated.sh", where);
    return std::filesystem::path(runtime) / WaylandCompositor::socket;
}

// socket_path is called only for its check: weston is given just the socket name and places it in
// XDG_RUNTIME_DIR itself.
std::vector<std::string> command_line(std::source_location where)
{
    (void)socket_path(where);
    return { "weston", "--backend=headless-backend.so", "--socket=" + std::string(WaylandCompositor::socket),
        "--no-config", "--idle-time=0", "--width=1920", "--height=1080" };
}

// The socket file appears before the compositor listens on it: a client is taken
// only once a connection succeeds.
bool accepts_clients(std::filesystem::path const& path)
{
    // SOCK_CLOEXEC keeps this short-lived probe descriptor out of any child process started while
    // it is open.
    int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Connecting fails both while the file is missing and while nothing listens on it yet; either
    // case reads as not ready.
    bool const connected = ::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}

// m_process starts weston in the initializer, before the wait. If the wait throws, the finished
// member is destroyed and weston ends with it.
WaylandCompositor::WaylandCompositor(std::source_location where)
    : m_process(command_line(where), std::nullopt, where)
{
    auto const path = socket_path(where);
    auto const timeout = 10s;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!accepts_clients(path)) {
        // An ended process is checked before the deadline, so an early exit reports its status
        // rather than a timeout. wait_exit(0s) only collects the status.
        if (!m_process.running())
            throw HarnessFailure("weston ended with status " + std::to_string(m_process.wait_exit(0s))
                    + " before it took clients (is the Debian package weston installed?); its error output:\n"
                    + m_process.stderr_text(),
                where);
        if (std::chrono::steady_clock::now() >= deadline)
            throw HarnessFailure("weston took no clients within " + seconds_text(timeout)
                    + "; its error output:\n" + m_process.stderr_text(),
                where);
        std::this_thread::sleep_for(50ms);
    }
}

}
