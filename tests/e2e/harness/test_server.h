#pragma once

#include "core/system/glib_ptr.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct _SoupServer;
struct _SoupServerMessage;

namespace e2e {

using namespace std::chrono_literals;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string scheme;
    std::string host; // the Host header as sent, port included when there is one
    std::string path;
    std::string query;
    Headers headers {};
    std::string body {};

    // The value of a header (names compare without regard to case), or "" when it is absent.
    std::string header(std::string_view name) const;
};

struct Response {
    unsigned status { 200 };
    Headers headers {};
    std::string body {};

    // How the body travels. By default all at once; with `chunk_size` set, in pieces
    // of that size with `chunk_delay` before each; with `cut_after` set, the
    // connection closes after that many bytes of the body, although the
    // Content-Length header announced the whole body.
    std::size_t chunk_size { 0 };
    std::chrono::milliseconds chunk_delay { 0 };
    std::optional<std::size_t> cut_after {};

    static Response html(std::string body);
    static Response redirect(std::string location, unsigned status = 302);
};

using Handler = std::function<Response(Request const&)>;

struct RecordedRequest {
    std::string method;
    std::string scheme;
    std::string host;
    std::string path;
    std::string user_agent;
};

// The web application of the tests: an HTTP server on 127.0.0.1 and ::1, port 80
// for http and 443 for https (with the test certificate, valid for corvana.test,
// www.corvana.test, other.test and localhost), on a thread and main context of its own.
// It answers, in this order:
//   POST /report   a page reports {"name": ..., "value": ...}; see wait_report
//   routes         handlers registered with `route`, by exact path, for every host
//   static files   the files of tests/e2e/pages ("/" is index.html)
// and records every request it gets.
class TestServer {
public:
    struct Options {
        std::uint16_t http_port { 80 };
        std::uint16_t https_port { 443 };
    };

    explicit TestServer(std::source_location where = std::source_location::current())
        : TestServer(Options {}, where)
    {
    }
    explicit TestServer(Options, std::source_location where = std::source_location::current());
    TestServer(TestServer const&) = delete;
    TestServer& operator=(TestServer const&) = delete;
    ~TestServer();

    // Handlers run on the server's thread, and may run until the fixture is torn down,
    // after the test's own variables are gone: they capture by value, and a test that
    // shares state with one guards it.
    void route(std::string path, Handler);

    // The value of the oldest report named `name` that no earlier call returned, as
    // compact JSON text. Throws, listing the reports and requests so far, when none
    // comes within the timeout.
    std::string wait_report(std::string_view name, std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());

    // The first request for `path` (any host), once there is one.
    RecordedRequest wait_request(std::string_view path, std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());

    std::vector<RecordedRequest> requests() const;

    // The most paced responses (those with `chunk_size` or `cut_after`) that were
    // being sent at one time.
    std::size_t most_paced_responses_at_once() const;

private:
    struct Report {
        std::string name;
        std::string value;
        bool taken { false };
    };

    void run(Options, std::promise<std::string>&);
    void release();
    static void handle(_SoupServer*, _SoupServerMessage*, char const* path, GHashTable* query, void* self);
    void answer(_SoupServerMessage*, Request const&);
    void take_report(_SoupServerMessage*, Request const&);
    void deliver(_SoupServerMessage*, Response);
    void stream(quarn::GObjectPtr<GIOStream>, std::string head, Response);
    std::string history_locked() const;

    std::thread m_thread;
    quarn::GPtr<GMainContext> m_context;
    quarn::GPtr<GMainLoop> m_loop;
    quarn::GObjectPtr<GCancellable> m_cancellable;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, Handler, std::less<>> m_routes;
    std::vector<RecordedRequest> m_requests;
    std::vector<Report> m_reports;
    std::vector<std::thread> m_streams;
    std::size_t m_paced_now { 0 };
    std::size_t m_paced_most { 0 };
    bool m_stopping { false };
};

}
