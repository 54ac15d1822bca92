/*
 * Bridges the web view's resource filters to the DevTools Fetch domain. Each added or removed
 * filter rewrites the Fetch.enable patterns. Each Fetch.requestPaused is checked against the
 * filters by resource type, full address and frame; it is then either continued at once or raised
 * as WebResourceRequested. When the arguments finish, answer continues the request, fulfills it
 * from the program's response, or fails it if the content cannot be read.
 */
#include "web_resources.h"

#include "text.h"

#include "web_resource_objects.h"
#include <wincrypt.h>

#include <array>
#include <cstdio>
#include <utility>

namespace standin {

using Microsoft::WRL::ComPtr;

namespace {

// The protocol's resource types for the web view's resource contexts.
constexpr std::array<std::pair<COREWEBVIEW2_WEB_RESOURCE_CONTEXT, char const*>, 16> resource_types { {
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, "Document" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET, "Stylesheet" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, "Image" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA, "Media" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT, "Font" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT, "Script" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST, "XHR" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, "Fetch" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK, "TextTrack" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE, "EventSource" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET, "WebSocket" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST, "Manifest" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE, "SignedExchange" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING, "Ping" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT, "CSPViolationReport" },
    { COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER, "Other" },
} };

// Null means the context has no protocol type; add_filter rejects such a context unless it is ALL.
char const* resource_type(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
{
    for (auto const& [each, name] : resource_types) {
        if (each == context)
            return name;
    }
    return nullptr;
}

COREWEBVIEW2_WEB_RESOURCE_CONTEXT resource_context(std::string const& type)
{
    for (auto const& [context, name] : resource_types) {
        if (type == name)
            return context;
    }
    // Unknown or missing types count as OTHER, so only OTHER or ALL filters cover them.
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

// The filters' wildcards: '*' for any run of characters, '?' for one.
bool matches(std::string_view pattern, std::string_view text)
{
    // Matches greedily with a single backtrack point: the last '*' seen and the text position it
    // started from.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a '*', the star takes one more character and matching restarts
            // after it. Example: pattern a*c against text abc. a matches, the '*' records resume
            // 1, then c fails against b, so t moves to 2 and c matches c, giving true.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "*" matches empty text, while an empty pattern
    // matches only empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string to_base64(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    DWORD const flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    auto const* data = reinterpret_cast<BYTE const*>(bytes.data());
    DWORD length = 0;
    // The first call only measures. After the second call, length excludes the terminating null,
    // which the resize drops. Any failure gives an empty result, the same as empty input.
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &length))
        return {};
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, text.data(), &length))
        return {};
    text.resize(length);
    return text;
}

std::string from_base64(std::string const& text)
{
    DWORD length = 0;
    // A length of 0 means the text ends at its null. Malformed base64 yields empty bytes rather
    // than an error.
    if (text.empty()
        || !CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, nullptr, &length, nullptr, nullptr))
        return {};
    std::string bytes(length, '\0');
    if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(bytes.data()),
            &length, nullptr, nullptr))
        return {};
    bytes.resize(length);
    return bytes;
}

// The rest of the stream from where it stands, as the runtime reads a response's body.
bool read_all(IStream* stream, std::string& bytes)
{
    // A missing stream reads as an empty body.
    if (!stream)
        return true;
    char buffer[65536];
    for (;;) {
        ULONG read = 0;
        HRESULT const result = stream->Read(buffer, sizeof buffer, &read);
        if (FAILED(result))
            return false;
        bytes.append(buffer, read);
        // S_FALSE or a zero-byte read marks the end. A failure partway leaves the bytes read so
        // far appended but returns false.
        if (result == S_FALSE || read == 0)
            return true;
    }
}

Json response_headers(ICoreWebView2WebResourceResponse* response)
{
    Json headers = Json::array();
    ComPtr<ICoreWebView2HttpResponseHeaders> list;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    // If the headers cannot be reached, the list is empty, and the response is fulfilled with no
    // headers.
    if (FAILED(response->get_Headers(&list)) || !list || FAILED(list->GetIterator(&iterator)))
        return headers;
    BOOL has = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value)))
            headers.push_back({ { "name", to_utf8(name) }, { "value", to_utf8(value) } });
        // Freed whether or not the read succeeded; CoTaskMemFree accepts null.
        CoTaskMemFree(name);
        CoTaskMemFree(value);
        BOOL next = FALSE;
        // MoveNext's result is not checked. The loop ends when get_HasCurrentHeader fails or
        // reports no header.
        iterator->MoveNext(&next);
    }
    return headers;
}

}

// main_frame is called for each paused request, so the current main frame's id is always the one
// compared.
WebResources::WebResources(std::shared_ptr<DevTools> devtools, std::string session, ICoreWebView2* sender,
    std::function<std::string()> main_frame)
    : m_devtools(std::move(devtools))
    , m_session(std::move(session))
    , m_sender(sender)
    , m_main_frame(std::move(main_frame))
{
}

HRESULT WebResources::add_filter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, Kinds source_kinds)
{
    if (!uri)
        return E_INVALIDARG;
    // ALL is accepted; any other context must be one of the sixteen entries in the table.
    if (context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && !resource_type(context))
        return E_INVALIDARG;
    // An empty set of kinds is refused. Kinds beyond documents are accepted but only logged.
    if (source_kinds && *source_kinds == COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE)
        return E_INVALIDARG;
    if (source_kinds && (*source_kinds & ~COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT))
        std::fprintf(stderr, "webview2-standin: requests of workers are not filtered (not modelled)\n");
    Filter filter { to_utf8(uri), context, source_kinds };
    // A filter equal in address, context and kinds, including whether kinds were given at all, is
    // added once. A repeat returns S_OK without resending the patterns.
    for (auto const& each : m_filters) {
        if (each == filter)
            return S_OK;
    }
    m_filters.push_back(std::move(filter));
    apply();
    return S_OK;
}

HRESULT WebResources::remove_filter(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, Kinds source_kinds)
{
    if (!uri)
        return E_INVALIDARG;
    Filter const filter { to_utf8(uri), context, source_kinds };
    // Removal needs all three to match exactly, so the three-argument form with document kinds
    // does not remove a two-argument filter.
    if (std::erase(m_filters, filter) == 0)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    apply();
    return S_OK;
}

// Fetch.enable replaces the patterns it had; with no filter left nothing is paused.
void WebResources::apply()
{
    if (m_filters.empty()) {
        m_devtools->call("Fetch.disable", Json::object(), m_session);
        return;
    }
    Json patterns = Json::array();
    for (auto const& filter : m_filters) {
        Json pattern { { "urlPattern", filter.uri }, { "requestStage", "Request" } };
        // An ALL filter has no type, so its pattern covers every resource type. The browser
        // narrows only by address and type; frames are checked later, in raised_for.
        if (char const* type = resource_type(filter.context))
            pattern["resourceType"] = type;
        patterns.push_back(std::move(pattern));
    }
    m_devtools->call("Fetch.enable", { { "patterns", patterns } }, m_session);
}

// The browser pauses a request when any pattern matches; the event is raised when a
// filter covers it with its frame too.
bool WebResources::raised_for(Json const& params) const
{
    Json const& request = params.value("request", Json::object());
    // The fragment is appended, so filters are matched against the same full address the program's
    // request reports.
    std::string const url = request.value("url", "") + request.value("urlFragment", "");
    auto const context = resource_context(params.value("resourceType", ""));
    std::string const frame = params.value("frameId", "");
    // A paused request without a frame id is treated as the main frame's.
    bool const main_frame = frame.empty() || frame == m_main_frame();
    for (auto const& filter : m_filters) {
        // Example: a two-argument *.png filter for IMAGE raises a main-frame image. A child
        // frame's image is raised only if some filter names document kinds; otherwise it is
        // continued with no event.
        bool const frames = filter.source_kinds
            && (*filter.source_kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0;
        if ((filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context)
            && matches(filter.uri, url) && (main_frame || frames))
            return true;
    }
    return false;
}

void WebResources::on_paused(Json const& params)
{
    std::string const id = params.value("requestId", "");
    if (!raised_for(params)) {
        // A request the browser paused but no filter covers, such as a child frame's under a
        // two-argument filter, goes on unchanged with no event.
        m_devtools->call("Fetch.continueRequest", { { "requestId", id } }, m_session);
        return;
    }
    Json const& request = params.value("request", Json::object());
    HeaderList headers;
    Json const listed = request.value("headers", Json::object());
    for (auto const& [name, value] : listed.items()) {
        if (value.is_string())
            headers.emplace_back(name, value.get<std::string>());
    }
    std::string body;
    // Each post data entry holds base64 bytes; they are decoded and joined in order into one body.
    for (auto const& entry : request.value("postDataEntries", Json::array()))
        body += from_base64(entry.value("bytes", ""));
    ComPtr<WebResourceRequest> made;
    made.Attach(WebResourceRequest::make<WebResourceRequest>(
        request.value("url", "") + request.value("urlFragment", ""), request.value("method", "GET"),
        std::move(headers), std::move(body)));
    ComPtr<WebResourceRequestedArgs> args;
    args.Attach(WebResourceRequestedArgs::make<WebResourceRequestedArgs>(made,
        resource_context(params.value("resourceType", "")),
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT,
        [this, id, alive = std::weak_ptr<int>(m_alive)](ICoreWebView2WebResourceResponse* response) {
            if (!alive.expired())
                answer(id, response);
        }));
    // handlers_returned must come after the raise so that a deferral taken in any handler is seen
    // before finishing.
    m_requested.raise(m_sender, static_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args.Get()));
    args->handlers_returned();
}

void WebResources::answer(std::string const& request_id, ICoreWebView2WebResourceResponse* response)
{
    // No response was put, so the request continues as the browser had it.
    if (!response) {
        m_devtools->call("Fetch.continueRequest", { { "requestId", request_id } }, m_session);
        return;
    }
    // 200 stays if get_StatusCode fails.
    int status = 200;
    LPWSTR reason = nullptr;
    ComPtr<IStream> content;
    response->get_StatusCode(&status);
    response->get_ReasonPhrase(&reason);
    response->get_Content(&content);
    std::string bytes;
    // Unreadable content fails the request rather than sending a partial body.
    if (!read_all(content.Get(), bytes)) {
        std::fprintf(stderr, "webview2-standin: the response's content could not be read\n");
        m_devtools->call(
            "Fetch.failRequest", { { "requestId", request_id }, { "errorReason", "Failed" } }, m_session);
        CoTaskMemFree(reason);
        return;
    }
    Json params { { "requestId", request_id }, { "responseCode", status },
        { "responseHeaders", response_headers(response) }, { "body", to_base64(bytes) } };
    // An empty reason is left out of the parameters.
    if (std::string const phrase = to_utf8(reason); !phrase.empty())
        params["responsePhrase"] = phrase;
    CoTaskMemFree(reason);
    m_devtools->call("Fetch.fulfillRequest", std::move(params), m_session);
}

}
