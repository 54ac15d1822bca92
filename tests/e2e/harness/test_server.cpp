/*
 * An HTTP and HTTPS server for end-to-end tests that runs its own GLib main loop on a private
 * thread. The constructor waits on a promise until both loopback ports are listening, or until a
 * start-up error arrives. Each request goes through handle, which records it and passes it to
 * answer. answer picks, in order, the /report endpoint, a handler registered with route, a file
 * under E2E_PAGES_DIR, or a 404. Paced or cut responses are written by one thread each on a
 * connection taken from libsoup. All shared state sits behind m_mutex, and m_changed wakes
 * wait_report, wait_request and paced streams when something changes.
 */
#include "harness/test_server.h"

#include "core/system/glib_ptr.h"
#include "harness/failure.h"
#include "harness/json.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace e2e {

using quarn::GErrorPtr;
using quarn::GObjectPtr;
using quarn::GPtr;

namespace fs = std::filesystem;

static bool same_name(std::string_view a, std::string_view b)
{
    // Header names are compared case-insensitively, so "content-type" matches "Content-Type". The
    // length check comes first so that strncasecmp compares only equal lengths.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

static bool has_header(Headers const& headers, std::string_view name)
{
    return std::any_of(
        headers.begin(), headers.end(), [&](auto const& header) { return same_name(header.first, name); });
}

// The first matching header wins. A missing header and an empty value both give an empty string.
std::string Request::header(std::string_view name) const
{
    for (auto const& [header_name, value] : headers) {
        if (same_name(header_name, name))
            return value;
    }
    return {};
}

Response Response::html(std::string body)
{
    Response response;
    response.headers = { { "Content-Type", "text/html; charset=utf-8" } };
    response.body = std::move(body);
    return response;
}

Response Response::redirect(std::string location, unsigned status)
{
    Response response;
    response.status = status;
    // Only Location is set, and the body stays empty.
    response.headers = { { "Location", std::move(location) } };
    return response;
}

TestServer::TestServer(Options options, std::source_location where)
{
    std::promise<std::string> started;
    auto error = started.get_future();
    // The promise is resolved exactly once in run: with an empty string once listening, or with
    // the error after the context is popped. The thread touches started only up to that point, so
    // the local may go out of scope after get().
    m_thread = std::thread([this, options, &started] { run(options, started); });
    auto const message = error.get();
    if (!message.empty()) {
        m_thread.join();
        // When start-up fails the destructor never runs, so the GLib objects are dropped here.
        release();
        throw HarnessFailure(message, where);
    }
}

TestServer::~TestServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    // Cancelling makes pending g_output_stream_write_all calls in paced streams fail, so those
    // threads can end.
    g_cancellable_cancel(m_cancellable.get());
    g_main_loop_quit(m_loop.get());
    m_thread.join();
    // No stream starts once the loop has ended.
    for (auto& stream : m_streams)
        stream.join();
    release();
}

void TestServer::release()
{
    // The cancellable goes before the loop, and the loop before the context it belongs to.
    m_cancellable = {};
    m_loop.reset();
    m_context.reset();
}

void TestServer::run(Options options, std::promise<std::string>& started)
{
    m_context.reset(g_main_context_new());
    m_loop.reset(g_main_loop_new(m_context.get(), FALSE));
    m_cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // The server and its connections attach to the thread-default context, so this must precede
    // soup_server_new.
    g_main_context_push_thread_default(m_context.get());

    auto const listen = [&]() -> std::string {
        GErrorPtr error;
        auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_files(
            E2E_CERT_DIR "/server.crt", E2E_CERT_DIR "/server.key", error.out()));
        if (!certificate)
            return "cannot load the test server's certificate from " E2E_CERT_DIR ": " + error.message();
        auto server = GObjectPtr<SoupServer>::adopt(
            soup_server_new("tls-certificate", certificate.get(), "server-header", "corvana-e2e", nullptr));
        soup_server_add_handler(server.get(), nullptr, handle, this, nullptr);
        if (!soup_server_listen_local(
                server.get(), options.http_port, SoupServerListenOptions(0), error.out()))
            return "cannot listen for http on loopback port " + std::to_string(options.http_port) + " ("
                + error.message() + "); run the test through run_isolated.sh";
        if (!soup_server_listen_local(
                server.get(), options.https_port, SOUP_SERVER_LISTEN_HTTPS, error.out()))
            return "cannot listen for https on loopback port " + std::to_string(options.https_port) + " ("
                + error.message() + "); run the test through run_isolated.sh";
        started.set_value({});
        g_main_loop_run(m_loop.get());
        // This runs only after the destructor quits the loop. Without the disconnect the ports
        // stay open until the server object goes away.
        soup_server_disconnect(server.get());
        return {};
    };
    auto const failure = listen();
    // Let the closed connections finish on this context before it goes.
    while (g_main_context_iteration(m_context.get(), FALSE)) { }
    g_main_context_pop_thread_default(m_context.get());
    if (!failure.empty())
        started.set_value(failure);
}

void TestServer::route(std::string path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes.insert_or_assign(std::move(path), std::move(handler));
}

// This is the C callback libsoup calls on the loop thread. self is the TestServer given to
// soup_server_add_handler.
void TestServer::handle(SoupServer*, SoupServerMessage* message, char const* path, GHashTable*, void* self)
{
    auto& server = *static_cast<TestServer*>(self);
    Request request;
    request.method = soup_server_message_get_method(message);
    auto* uri = soup_server_message_get_uri(message);
    request.scheme = g_uri_get_scheme(uri);
    request.path = path;
    if (auto const* query = g_uri_get_query(uri))
        request.query = query;
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](char const* name, char const* value, gpointer headers) {
            static_cast<Headers*>(headers)->emplace_back(name, value);
        },
        &request.headers);
    request.host = request.header("Host");
    // A missing or empty body leaves request.body empty. A null data pointer is replaced so that
    // assign never reads null.
    if (auto* body = soup_server_message_get_request_body(message)) {
        GPtr<GBytes> const bytes(soup_message_body_flatten(body));
        gsize size = 0;
        auto const* data = static_cast<char const*>(g_bytes_get_data(bytes.get(), &size));
        request.body.assign(data ? data : "", size);
    }
    {
        std::lock_guard lock(server.m_mutex);
        // Each request is recorded before it is answered, so wait_request can see it even when its
        // handler throws.
        server.m_requests.push_back(
            { request.method, request.scheme, request.host, request.path, request.header("User-Agent") });
    }
    server.m_changed.notify_all();
    server.answer(message, request);
}

static std::string content_type(fs::path const& file)
{
    // The extension is matched exactly, so ".HTML" or an unlisted type falls back to
    // application/octet-stream.
    static std::pair<char const*, char const*> const types[] = {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript; charset=utf-8" },
        { ".css", "text/css; charset=utf-8" },
        { ".json", "application/json" },
        { ".txt", "text/plain; charset=utf-8" },
        { ".png", "image/png" },
        { ".svg", "image/svg+xml" },
        { ".pdf", "application/pdf" },
    };
    for (auto const& [extension, type] : types) {
        if (file.extension() == extension)
            return type;
    }
    return "application/octet-stream";
}

static std::optional<Response> static_file(std::string const& path)
{
    // "/" maps to index.html. A path such as "/a/../b" is refused because it contains a ".." part,
    // which ends up as a 404.
    auto const relative = fs::path(path == "/" ? "/index.html" : path).relative_path();
    for (auto const& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    std::ifstream file(fs::path(E2E_PAGES_DIR) / relative, std::ios::binary);
    // A folder of that name is not served either and falls through to 404.
    if (!file || fs::is_directory(fs::path(E2E_PAGES_DIR) / relative))
        return std::nullopt;
    std::ostringstream body;
    body << file.rdbuf();
    Response response;
    response.headers = { { "Content-Type", content_type(relative) } };
    response.body = body.str();
    return response;
}

void TestServer::answer(SoupServerMessage* message, Request const& request)
{
    // Nothing may escape into libsoup: a handler that throws answers 500 and names the fault.
    try {
        // /report is checked before any route, so a route registered for /report gets only the
        // requests that are not POST.
        if (request.path == "/report" && request.method == "POST")
            return take_report(message, request);
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            // The handler is copied under the lock and run without it. route can therefore replace
            // it during a call without affecting that call.
            if (auto found = m_routes.find(request.path); found != m_routes.end())
                handler = found->second;
        }
        if (handler)
            return deliver(message, handler(request));
        if (auto file = static_file(request.path))
            return deliver(message, std::move(*file));
        deliver(message,
            Response {
                .status = 404, .headers = { { "Content-Type", "text/plain" } }, .body = "no such page\n" });
    } catch (std::exception const& error) {
        deliver(message,
            Response { .status = 500,
                .headers = { { "Content-Type", "text/plain" } },
                .body = std::string("the test's handler failed: ") + error.what() + "\n" });
    }
}

void TestServer::take_report(SoupServerMessage* message, Request const& request)
{
    Report report;
    try {
        auto const json = Json::parse(request.body);
        report.name = json["name"].string();
        // value keeps compact JSON, so a string keeps its quotes. For example,
        // {"name":"title","value":"Hi"} stores "Hi" with quotes, and 3 stores 3.
        report.value = json["value"].text();
    } catch (HarnessFailure const&) {
        // Kept, so that a page that reports wrongly shows up in the failure message.
        report.name = "(malformed report)";
        report.value = request.body;
    }
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(std::move(report));
    }
    m_changed.notify_all();
    deliver(message, Response { .status = 204 });
}

void TestServer::deliver(SoupServerMessage* message, Response response)
{
    // The profile folder of the program outlives a run; nothing may come from its cache.
    if (!has_header(response.headers, "Cache-Control"))
        response.headers.emplace_back("Cache-Control", "no-store");

    // With neither chunk_size nor cut_after, libsoup writes the response, and the body is copied
    // into it.
    if (response.chunk_size == 0 && !response.cut_after) {
        soup_server_message_set_status(message, response.status, nullptr);
        auto* headers = soup_server_message_get_response_headers(message);
        for (auto const& [name, value] : response.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY,
            response.body.data(), response.body.size());
        return;
    }

    // A paced or cut body is written by hand on a connection taken over from libsoup.
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " "
        + soup_status_get_phrase(response.status) + "\r\n";
    for (auto const& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Content-Length always gives the full body size, even when cut_after stops the writing
    // earlier. Connection: close ends the connection after the body.
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    auto connection = GObjectPtr<GIOStream>::adopt(soup_server_message_steal_connection(message));
    std::lock_guard lock(m_mutex);
    // Once stopping, no stream thread is started, and the stolen connection is only released.
    if (m_stopping)
        return;
    m_streams.emplace_back([this, connection = std::move(connection), head = std::move(head),
                               response = std::move(response)]() mutable {
        stream(std::move(connection), std::move(head), std::move(response));
    });
}

void TestServer::stream(GObjectPtr<GIOStream> connection, std::string head, Response response)
{
    {
        std::lock_guard lock(m_mutex);
        // m_paced_most keeps the highest number of paced streams that ran at the same time.
        m_paced_most = std::max(m_paced_most, ++m_paced_now);
    }
    auto* output = g_io_stream_get_output_stream(connection.get());
    auto const write = [&](char const* data, std::size_t size) {
        return g_output_stream_write_all(output, data, size, nullptr, m_cancellable.get(), nullptr);
    };
    if (write(head.data(), head.size())) {
        // For example, a 10-byte body with chunk_size 4 and cut_after 6 gives end 6 and piece 4.
        // That writes 4 bytes, then 2, each after chunk_delay. With chunk_size 0, a single piece
        // of end bytes is written after one delay. With end 0 nothing is written.
        auto const end = std::min(response.body.size(), response.cut_after.value_or(response.body.size()));
        auto const piece = response.chunk_size ? response.chunk_size : end;
        for (std::size_t offset = 0; offset < end; offset += piece) {
            {
                std::unique_lock lock(m_mutex);
                // The wait ends early when the destructor sets m_stopping, and the rest of the
                // body is dropped.
                if (m_changed.wait_for(lock, response.chunk_delay, [this] { return m_stopping; }))
                    break;
            }
            if (!write(response.body.data() + offset, std::min(piece, end - offset)))
                break;
        }
    }
    g_io_stream_close(connection.get(), nullptr, nullptr);
    std::lock_guard lock(m_mutex);
    --m_paced_now;
}

std::size_t TestServer::most_paced_responses_at_once() const
{
    std::lock_guard lock(m_mutex);
    return m_paced_most;
}

std::string TestServer::history_locked() const
{
    std::string text = "reports so far:";
    for (auto const& report : m_reports)
        text += "\n  " + report.name + " = " + report.value + (report.taken ? " (taken)" : "");
    if (m_reports.empty())
        text += " none";
    text += "\nrequests so far:";
    for (auto const& request : m_requests)
        text += "\n  " + request.method + " " + request.scheme + "://" + request.host + request.path;
    if (m_requests.empty())
        text += " none";
    return text;
}

std::string TestServer::wait_report(
    std::string_view name, std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    auto const find = [&] {
        return std::find_if(m_reports.begin(), m_reports.end(),
            [&](Report const& report) { return !report.taken && report.name == name; });
    };
    // The wait returns false only when the timeout passes with no matching report.
    if (!m_changed.wait_for(lock, timeout, [&] { return find() != m_reports.end(); }))
        throw HarnessFailure("no report \"" + std::string(name) + "\" within " + seconds_text(timeout) + "\n"
                + history_locked(),
            where);
    auto report = find();
    // Marking the report taken means a second wait for the same name needs a second report.
    // Reports are consumed oldest first.
    report->taken = true;
    return report->value;
}

RecordedRequest TestServer::wait_request(
    std::string_view path, std::chrono::milliseconds timeout, std::source_location where)
{
    std::unique_lock lock(m_mutex);
    auto const find = [&] {
        return std::find_if(m_requests.begin(), m_requests.end(),
            [&](RecordedRequest const& request) { return request.path == path; });
    };
    if (!m_changed.wait_for(lock, timeout, [&] { return find() != m_requests.end(); }))
        throw HarnessFailure("no request for " + std::string(path) + " within " + seconds_text(timeout) + "\n"
                + history_locked(),
            where);
    // Requests are never consumed, so repeated waits for one path return the same earliest
    // request.
    return *find();
}

std::vector<RecordedRequest> TestServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

}
