#include "shell/byte_uploads.h"

#include "shell/gobject_ptr.h"
#include "util/upload_store.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quarn::shell {

namespace {

constexpr char const* scheme = "quarn-bytes";
constexpr char const* upload_host = "upload";

// Reads of a few MiB at a time keep the main loop turning while a large body is copied.
constexpr std::size_t read_chunk = std::size_t(4) << 20;

UploadStore::Clock::time_point now()
{
    return UploadStore::Clock::now();
}

void refuse(WebKitURISchemeRequest* request, std::string const& reason)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, reason.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void answer_no_content(WebKitURISchemeRequest* request)
{
    auto empty = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
    auto response
        = GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(empty.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), 204, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// "scheme://host[:port]" of an address; nothing for an address without a host.
std::optional<std::string> origin_of(std::string const& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return std::nullopt;
    std::optional<std::string> origin;
    char const* host = g_uri_get_host(uri);
    if (host && *host) {
        std::string const uri_scheme = g_uri_get_scheme(uri);
        origin = uri_scheme + "://"
            + (std::strchr(host, ':') ? "[" + std::string(host) + "]" : std::string(host));
        int const port = g_uri_get_port(uri);
        bool const default_port
            = (uri_scheme == "http" && port == 80) || (uri_scheme == "https" && port == 443);
        if (port > 0 && !default_port)
            *origin += ":" + std::to_string(port);
    }
    g_uri_unref(uri);
    return origin;
}

// The token of "quarn-bytes://upload/<token>", when the address has that form exactly.
std::optional<std::string> token_of(char const* address)
{
    GUri* uri = g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return std::nullopt;
    std::optional<std::string> token;
    char const* host = g_uri_get_host(uri);
    char const* path = g_uri_get_path(uri);
    if (host && std::strcmp(host, upload_host) == 0 && g_uri_get_port(uri) == -1 && !g_uri_get_userinfo(uri)
        && !g_uri_get_query(uri) && !g_uri_get_fragment(uri) && path && path[0] == '/'
        && is_upload_token(path + 1))
        token = std::string(path + 1);
    g_uri_unref(uri);
    return token;
}

}

struct ByteUploads::State {
    explicit State(AllowedPage allowed_page)
        : allowed_page(std::move(allowed_page))
        , store(UploadStore::Limits {})
    {
    }
    ~State()
    {
        if (expiry_source)
            g_source_remove(expiry_source);
    }

    // Frees what nobody claimed in time even when no other upload comes along.
    void schedule_expiry()
    {
        if (expiry_source)
            return;
        auto next = store.next_expiry();
        if (!next)
            return;
        auto const wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now());
        expiry_source = g_timeout_add(
            static_cast<guint>(std::max<std::int64_t>(wait.count(), 0) + 1),
            [](gpointer data) -> gboolean {
                auto* state = static_cast<State*>(data);
                state->expiry_source = 0;
                state->store.expire(now());
                state->schedule_expiry();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    AllowedPage allowed_page;
    UploadStore store;
    guint expiry_source { 0 };
};

namespace {

// One upload's body on its way into memory. The body stream is read asynchronously
// into the vector that the save will write; the store holds room for it meanwhile.
class BodyRead {
public:
    static void start(std::weak_ptr<ByteUploads::State> state, WebKitURISchemeRequest* request,
        GInputStream* body, std::string token, std::size_t size)
    {
        auto* read = new BodyRead(std::move(state), request, body, std::move(token), size);
        read->next();
    }

private:
    BodyRead(std::weak_ptr<ByteUploads::State> state, WebKitURISchemeRequest* request, GInputStream* body,
        std::string token, std::size_t size)
        : m_state(std::move(state))
        , m_request(GObjectPtr<WebKitURISchemeRequest>::retain(request))
        , m_body(GObjectPtr<GInputStream>::retain(body))
        , m_token(std::move(token))
        , m_bytes(size)
    {
    }

    void next()
    {
        // A full vector may still be followed by more bytes than the size promised:
        // a small probe tells before anything is grown.
        std::uint8_t* target = m_probe.data();
        std::size_t count = m_probe.size();
        if (m_filled < m_bytes.size()) {
            target = m_bytes.data() + m_filled;
            count = std::min(m_bytes.size() - m_filled, read_chunk);
        }
        g_input_stream_read_async(m_body.get(), target, count, G_PRIORITY_DEFAULT, nullptr, on_read, this);
    }

    static void on_read(GObject* stream, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
        GErrorPtr error;
        gssize const count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, error.out());
        auto state = read->m_state.lock();
        if (!state) {
            refuse(read->m_request.get(), "The program is closing");
            return;
        }
        if (count < 0) {
            state->store.abandon(read->m_token);
            refuse(read->m_request.get(), std::string("Can't read the upload: ") + error.message());
            return;
        }
        if (count == 0) {
            read->m_bytes.resize(read->m_filled);
            auto kept = state->store.complete(read->m_token, std::move(read->m_bytes), now());
            if (!kept) {
                state->store.abandon(read->m_token);
                refuse(read->m_request.get(), kept.error());
                return;
            }
            state->schedule_expiry();
            answer_no_content(read->m_request.get());
            return;
        }
        auto const taken = static_cast<std::size_t>(count);
        if (read->m_filled == read->m_bytes.size()) {
            std::size_t const grown = std::max(read->m_bytes.size() * 2, read->m_filled + read_chunk);
            if (auto room = state->store.extend(read->m_token, grown); !room) {
                state->store.abandon(read->m_token);
                refuse(read->m_request.get(), room.error());
                return;
            }
            read->m_bytes.resize(grown);
            std::memcpy(read->m_bytes.data() + read->m_filled, read->m_probe.data(), taken);
        }
        read->m_filled += taken;
        read.release()->next();
    }

    std::weak_ptr<ByteUploads::State> m_state;
    GObjectPtr<WebKitURISchemeRequest> m_request;
    GObjectPtr<GInputStream> m_body;
    std::string m_token;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_filled { 0 };
    std::array<std::uint8_t, 4096> m_probe {};
};

// How many bytes the body holds, when the stream or the request can tell.
std::size_t expected_size(GInputStream* body, SoupMessageHeaders* headers)
{
    if (G_IS_SEEKABLE(body) && g_seekable_can_seek(G_SEEKABLE(body))) {
        GSeekable* seekable = G_SEEKABLE(body);
        goffset const start = g_seekable_tell(seekable);
        if (g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) {
            goffset const end = g_seekable_tell(seekable);
            if (g_seekable_seek(seekable, start, G_SEEK_SET, nullptr, nullptr) && end >= start)
                return static_cast<std::size_t>(end - start);
        }
    }
    if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        return static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
    return 0;
}

void on_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto state = static_cast<std::weak_ptr<ByteUploads::State>*>(data)->lock();
    if (!state) {
        refuse(request, "The program is closing");
        return;
    }
    char const* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0) {
        refuse(request, "Uploads are POST requests");
        return;
    }
    auto token = token_of(webkit_uri_scheme_request_get_uri(request));
    if (!token) {
        refuse(request, "Uploads go to quarn-bytes://upload/<token>");
        return;
    }
    // The request names no frame, only its web view; the Referer header, which WebKit
    // sets from the requesting document and a page cannot forge, tells the top page
    // from a frame of another site inside it.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto page = view ? state->allowed_page(view) : std::nullopt;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    char const* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    auto const page_origin = page ? origin_of(*page) : std::nullopt;
    if (!page_origin || !referrer || origin_of(referrer) != page_origin) {
        refuse(request, "Not allowed: uploads come only from a page that may use the bridge");
        return;
    }

    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body)
        body = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
    std::size_t const size = expected_size(body.get(), headers);
    if (auto room = state->store.reserve(*token, size, now()); !room) {
        refuse(request, room.error());
        return;
    }
    state->schedule_expiry();
    BodyRead::start(state, request, body.get(), std::move(*token), size);
}

}

ByteUploads::ByteUploads(WebKitWebContext* context, AllowedPage allowed_page)
    : m_state(std::make_shared<State>(std::move(allowed_page)))
{
    // The context may outlive this object and still route a request here: the handler
    // holds the state weakly and refuses once it is gone.
    webkit_web_context_register_uri_scheme(context, scheme, on_request, new std::weak_ptr<State>(m_state),
        [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so that an https page's upload is no mixed content; CORS-enabled, so that
    // WebKit lets a page's fetch() reach a scheme other than its own.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

ByteUploads::~ByteUploads() = default;

Result<std::vector<std::uint8_t>> ByteUploads::claim(std::string_view token)
{
    auto bytes = m_state->store.claim(token, now());
    return bytes;
}

}
