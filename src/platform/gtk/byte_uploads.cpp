#include "platform/gtk/byte_uploads.h"

#include "core/bridge/upload_store.h"
#include "core/system/glib_ptr.h"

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
    GErrorPtr const error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, reason.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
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

// The part that an address "quarn-bytes://upload/<token>?offset=<n>&size=<n>" names.
std::optional<UploadPart> upload_part_of(char const* address)
{
    GPtr<GUri> const uri(g_uri_parse(address, G_URI_FLAGS_ENCODED, nullptr));
    if (!uri)
        return std::nullopt;
    char const* host = g_uri_get_host(uri.get());
    char const* query = g_uri_get_query(uri.get());
    if (host && std::strcmp(host, upload_host) == 0 && g_uri_get_port(uri.get()) == -1
        && !g_uri_get_userinfo(uri.get()) && query && !g_uri_get_fragment(uri.get()))
        return parse_upload_part(g_uri_get_path(uri.get()), query);
    return std::nullopt;
}

}

struct ByteUploads::State {
    explicit State(PageAccessOf page_access_of)
        : page_access_of(std::move(page_access_of))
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

    PageAccessOf page_access_of;
    UploadStore store;
    guint expiry_source { 0 };
};

namespace {

// One part of an upload on its way into memory: its body is read asynchronously onto
// the end of the upload's bytes, which the store has made room for.
class PartRead {
public:
    static void start(std::weak_ptr<ByteUploads::State> state, WebKitURISchemeRequest* request,
        GInputStream* body, UploadPart part, std::vector<std::uint8_t> bytes)
    {
        auto* read = new PartRead(std::move(state), request, body, std::move(part), std::move(bytes));
        read->next();
    }

private:
    PartRead(std::weak_ptr<ByteUploads::State> state, WebKitURISchemeRequest* request, GInputStream* body,
        UploadPart part, std::vector<std::uint8_t> bytes)
        : m_state(std::move(state))
        , m_request(GObjectPtr<WebKitURISchemeRequest>::retain(request))
        , m_body(GObjectPtr<GInputStream>::retain(body))
        , m_part(std::move(part))
        , m_bytes(std::move(bytes))
    {
    }

    void next()
    {
        // Once the upload is whole, a small probe tells whether the body holds more.
        m_filled = m_bytes.size();
        std::uint8_t* target = m_probe.data();
        std::size_t count = m_probe.size();
        if (m_filled < m_part.size) {
            m_bytes.resize(std::min(m_part.size, m_filled + read_chunk));
            target = m_bytes.data() + m_filled;
            count = m_bytes.size() - m_filled;
        }
        g_input_stream_read_async(m_body.get(), target, count, G_PRIORITY_DEFAULT, nullptr, on_read, this);
    }

    void refuse_part(ByteUploads::State& state, std::string const& reason)
    {
        state.store.abandon(m_part.token);
        refuse(m_request.get(), reason);
    }

    static void on_read(GObject* stream, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<PartRead> read(static_cast<PartRead*>(data));
        GErrorPtr error;
        gssize const count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, error.out());
        auto state = read->m_state.lock();
        if (!state) {
            refuse(read->m_request.get(), "The program is closing");
            return;
        }
        if (count < 0)
            return read->refuse_part(*state, std::string("Can't read the upload: ") + error.message());
        bool const whole = read->m_filled == read->m_part.size;
        if (count > 0 && whole)
            return read->refuse_part(*state, "The upload is larger than its size");
        read->m_bytes.resize(read->m_filled + static_cast<std::size_t>(count));
        if (count > 0) {
            read.release()->next();
            return;
        }
        if (auto kept = state->store.received(read->m_part.token, std::move(read->m_bytes), now()); !kept)
            return read->refuse_part(*state, kept.error());
        state->schedule_expiry();
        answer_no_content(read->m_request.get());
    }

    std::weak_ptr<ByteUploads::State> m_state;
    GObjectPtr<WebKitURISchemeRequest> m_request;
    GObjectPtr<GInputStream> m_body;
    UploadPart m_part;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_filled { 0 };
    std::array<std::uint8_t, 4096> m_probe {};
};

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
    auto part = upload_part_of(webkit_uri_scheme_request_get_uri(request));
    if (!part) {
        refuse(request, "Uploads go to quarn-bytes://upload/<token>?offset=<n>&size=<n>");
        return;
    }
    // The request names no frame, only its web view; the Referer header, which WebKit
    // sets from the requesting document and a page cannot forge, tells the top page
    // from a frame of another site inside it.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    PageAccess const* access = view ? state->page_access_of(view) : nullptr;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    char const* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    if (!access || !referrer || !access->check_sender(referrer)) {
        refuse(request, "Not allowed: uploads come only from a page that may use the bridge");
        return;
    }

    // The body is read only once the request has shown that the carrier made it (see
    // check_upload_request): reading a body that holds a Blob ends the program inside
    // WebKit, and such a body looks like any other from here.
    char const* key = soup_message_headers_get_one(headers, "Accept");
    UploadRequestHeaders const seen { key ? std::optional<std::string_view>(key) : std::nullopt,
        soup_message_headers_get_one(headers, "Content-Type") != nullptr };
    if (auto readable = check_upload_request(seen, ByteUploads::key()); !readable) {
        refuse(request, readable.error());
        return;
    }

    auto bytes = state->store.receive(part->token, part->offset, part->size, now());
    if (!bytes) {
        refuse(request, bytes.error());
        return;
    }
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body)
        body = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
    state->schedule_expiry();
    PartRead::start(state, request, body.get(), std::move(*part), std::move(bytes).value());
}

}

ByteUploads::ByteUploads(WebKitWebContext* context, PageAccessOf page_access_of)
    : m_state(std::make_shared<State>(std::move(page_access_of)))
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

std::string const& ByteUploads::key()
{
    static std::string const key = new_random_token();
    return key;
}

Result<std::vector<std::uint8_t>> ByteUploads::claim(std::string_view token)
{
    auto bytes = m_state->store.claim(token, now());
    return bytes;
}

}
