#include "platform/win32/winhttp_client.h"

#include "core/address_space.h"
#include "core/system/uri.h"
#include "platform/win32/wide_text.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quarn::win32 {

namespace {

constexpr int connect_timeout_ms = 30'000;
constexpr int max_redirects = 10;
constexpr DWORD read_size = 512 * 1024;
// How often a waiting transfer looks at its cancel flag and its rate.
constexpr DWORD wake_interval_ms = 200;

// WinHTTP's errors in words: the common ones here, the rest from the system's
// message table, and the number always.
std::string describe_error(DWORD code)
{
    std::string text;
    switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        text = "the server's name could not be resolved";
        break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
        text = "the server could not be reached";
        break;
    case ERROR_WINHTTP_TIMEOUT:
        text = "the server did not answer in time";
        break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
        text = "the connection was reset or closed";
        break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        text = "the server's answer could not be read";
        break;
    case ERROR_WINHTTP_SECURE_FAILURE:
        text = "the secure connection failed or the server's certificate was not accepted";
        break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        text = "the secure connection could not be set up";
        break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
        text = "the address is not a valid http or https address";
        break;
    default: {
        wchar_t* message = nullptr;
        DWORD const length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
            GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
        if (length > 0) {
            std::wstring_view words(message, length);
            while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
                words.remove_suffix(1);
            text = to_utf8(words);
        }
        LocalFree(message);
        if (text.empty())
            text = "the transfer failed";
    }
    }
    return text + " (error " + std::to_string(code) + ")";
}

// Why the server's certificate was refused, from WinHTTP's secure-failure flags.
std::string describe_certificate(DWORD flags)
{
    std::string text = "the server's certificate was not accepted:";
    auto add = [&](DWORD flag, char const* why) {
        if (flags & flag)
            text += std::string(text.back() == ':' ? " " : ", ") + why;
    };
    add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "no trusted authority vouches for it");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "it is for another name");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "it has expired or is not valid yet");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "it was revoked");
    add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "its revocation could not be checked");
    add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "it is not valid");
    add(WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "the secure connection failed");
    if (text.back() == ':')
        text += " it is not valid";
    return text + " (error " + std::to_string(ERROR_WINHTTP_SECURE_FAILURE) + ")";
}

struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct EventCloser {
    void operator()(HANDLE event) const { CloseHandle(event); }
};
using Event = std::unique_ptr<void, EventCloser>;

// What one transfer carries from hop to hop.
struct Transfer {
    std::function<bool(std::string_view)> const& sink;
    std::atomic<bool> const& cancelled;
    RateFloor floor;
    RateWatch rate;
    std::uint64_t received { 0 };
    RedirectGuard hops;
};

// What WinHTTP reports of one request's calls, from its own threads, and the buffer
// it reads into. It lives until WinHTTP reports the request's handle closing: closing
// cancels a pending call, but the call may still end some time later (under wine, a
// blocked read ends only with its connection), and the thread that gave up on it
// must not wait for that.
class Completions {
public:
    Completions()
        : m_done(CreateEventW(nullptr, FALSE, FALSE, nullptr))
        , m_buffer(read_size)
    {
    }

    bool valid() const { return m_done != nullptr; }
    HANDLE done() const { return m_done.get(); }
    char* buffer() { return m_buffer.data(); }

    void complete(DWORD bytes, DWORD error)
    {
        {
            std::lock_guard lock(m_mutex);
            m_bytes = bytes;
            m_error = error;
        }
        SetEvent(m_done.get());
    }

    // What WinHTTP found wrong with the server's certificate, before it fails the call.
    void secure_failure(DWORD flags)
    {
        std::lock_guard lock(m_mutex);
        m_secure_failure |= flags;
    }

    // The outcome of the call that signalled `done`.
    std::pair<DWORD, DWORD> outcome()
    {
        std::lock_guard lock(m_mutex);
        return { m_bytes, m_error };
    }

    DWORD secure_failure()
    {
        std::lock_guard lock(m_mutex);
        return m_secure_failure;
    }

private:
    Event m_done;
    std::vector<char> m_buffer;
    std::mutex m_mutex;
    DWORD m_bytes { 0 };
    DWORD m_error { 0 };
    DWORD m_secure_failure { 0 };
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length)
{
    auto* completions = reinterpret_cast<Completions*>(context);
    if (!completions)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        completions->complete(0, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        completions->complete(*static_cast<DWORD*>(info), 0);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        completions->complete(length, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        completions->complete(0, static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError);
        break;
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        completions->secure_failure(*static_cast<DWORD*>(info));
        break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        // The last report of the handle.
        delete completions;
        break;
    default:
        break;
    }
}

// One GET to one address. Each asynchronous call is awaited in `wait`, which gives up
// when the transfer is cancelled or too slow; the destructor then closes the handle,
// which cancels what is pending.
class Request {
public:
    explicit Request(Transfer& transfer)
        : m_transfer(transfer)
        , m_completions(new Completions)
    {
    }
    Request(Request const&) = delete;
    Request& operator=(Request const&) = delete;

    ~Request()
    {
        m_handle.reset();
        // Once the callback is in place, its report of the closing frees them.
        if (!m_callback)
            delete m_completions;
    }

    Result<void> open(HINTERNET connection, std::wstring const& object, bool secure)
    {
        if (!m_completions->valid())
            return fail("the HTTP client could not be created: " + describe_error(GetLastError()));
        m_handle.reset(WinHttpOpenRequest(connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!m_handle)
            return fail(describe_error(GetLastError()));
        // Redirects are followed by hand, so that each hop is checked.
        DWORD disabled = WINHTTP_DISABLE_REDIRECTS;
        void* context = m_completions;
        if (!WinHttpSetOption(m_handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled)
            || !WinHttpSetOption(m_handle.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
            return fail(describe_error(GetLastError()));
        if (WinHttpSetStatusCallback(m_handle.get(), on_status,
                WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0)
            == WINHTTP_INVALID_STATUS_CALLBACK)
            return fail(describe_error(GetLastError()));
        m_callback = true;
        return {};
    }

    Result<void> send()
    {
        bool const started = WinHttpSendRequest(m_handle.get(), L"Accept: */*", static_cast<DWORD>(-1),
            WINHTTP_NO_REQUEST_DATA, 0, 0, reinterpret_cast<DWORD_PTR>(m_completions));
        if (!started)
            return fail(describe_error(GetLastError()));
        if (auto sent = wait(); !sent)
            return fail(sent.error());
        if (!WinHttpReceiveResponse(m_handle.get(), nullptr))
            return fail(describe_error(GetLastError()));
        if (auto answered = wait(); !answered)
            return fail(answered.error());
        return {};
    }

    // The numeric address the request reached.
    Result<std::string> remote_address()
    {
        WINHTTP_CONNECTION_INFO info {};
        info.cbSize = sizeof info;
        DWORD size = sizeof info;
        if (!WinHttpQueryOption(m_handle.get(), WINHTTP_OPTION_CONNECTION_INFO, &info, &size))
            return fail("the server's address could not be checked: " + describe_error(GetLastError()));
        char host[NI_MAXHOST] = {};
        if (getnameinfo(reinterpret_cast<sockaddr const*>(&info.RemoteAddress), sizeof info.RemoteAddress,
                host, sizeof host, nullptr, 0, NI_NUMERICHOST)
            != 0)
            return fail("the server's address could not be checked");
        return std::string(host);
    }

    DWORD status()
    {
        DWORD code = 0;
        DWORD size = sizeof code;
        WinHttpQueryHeaders(m_handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX);
        return code;
    }

    // A header's text; nothing when the response has none.
    std::optional<std::string> header(DWORD query)
    {
        DWORD size = 0;
        WinHttpQueryHeaders(
            m_handle.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return std::nullopt;
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (!WinHttpQueryHeaders(m_handle.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                WINHTTP_NO_HEADER_INDEX))
            return std::nullopt;
        text.resize(size / sizeof(wchar_t));
        return to_utf8(text);
    }

    // Hands the body to the sink as it arrives. A body shorter than the length the
    // server announced is a failure: the connection was cut.
    Result<void> read_body()
    {
        std::optional<std::uint64_t> announced;
        if (auto length = header(WINHTTP_QUERY_CONTENT_LENGTH)) {
            std::uint64_t value = 0;
            auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
            if (error == std::errc {} && end == length->data() + length->size())
                announced = value;
        }
        std::uint64_t body = 0;
        for (;;) {
            // Reads only what has arrived: asked for more, a read may wait for it.
            if (!WinHttpQueryDataAvailable(m_handle.get(), nullptr))
                return fail(describe_error(GetLastError()));
            QUARN_TRY_VOID(wait());
            DWORD const available = std::min(m_completions->outcome().first, read_size);
            if (available == 0)
                break;
            if (!WinHttpReadData(m_handle.get(), m_completions->buffer(), available, nullptr))
                return fail(describe_error(GetLastError()));
            QUARN_TRY_VOID(wait());
            DWORD const bytes = m_completions->outcome().first;
            if (bytes == 0)
                break;
            body += bytes;
            m_transfer.received += bytes;
            if (!m_transfer.sink(std::string_view(m_completions->buffer(), bytes)))
                return fail("the download's file could not be written");
        }
        if (announced && body != *announced)
            return fail("the connection closed after " + std::to_string(body) + " of "
                + std::to_string(*announced) + " bytes");
        return {};
    }

private:
    // Waits for the pending call; fails with WinHTTP's error, or when the transfer
    // was cancelled or fell below the rate floor meanwhile.
    Result<void> wait()
    {
        for (;;) {
            if (WaitForSingleObject(m_completions->done(), wake_interval_ms) == WAIT_OBJECT_0) {
                DWORD const error = m_completions->outcome().second;
                if (error == ERROR_WINHTTP_SECURE_FAILURE && m_completions->secure_failure() != 0)
                    return fail(describe_certificate(m_completions->secure_failure()));
                if (error != 0)
                    return fail(describe_error(error));
                return {};
            }
            if (m_transfer.cancelled.load())
                return fail("the download was stopped as the program ended");
            if (m_transfer.rate.too_slow(RateWatch::Clock::now(), m_transfer.received))
                return fail("the server sent " + m_transfer.floor.describe());
        }
    }

    Transfer& m_transfer;
    Completions* m_completions;
    Handle m_handle;
    bool m_callback { false };
};

bool is_redirect(DWORD status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One hop: the address's body goes to the sink, or the address it redirects to is
// returned.
Result<std::optional<std::string>> fetch(HINTERNET session, std::string const& address, Transfer& transfer)
{
    auto parts = parse_uri(address);
    if (!parts)
        return fail(parts.error());
    if (parts->scheme != "http" && parts->scheme != "https")
        return fail("the address's scheme \"" + parts->scheme + "\" is neither http nor https");

    std::wstring const wide = to_wide(address);
    URL_COMPONENTS components {};
    components.dwStructSize = sizeof components;
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &components))
        return fail(describe_error(GetLastError()));
    std::wstring const host(components.lpszHostName, components.dwHostNameLength);
    std::wstring object(components.lpszUrlPath, components.dwUrlPathLength);
    object.append(components.lpszExtraInfo, components.dwExtraInfoLength);
    // The fragment stays with the client.
    if (auto hash = object.find(L'#'); hash != std::wstring::npos)
        object.erase(hash);
    if (object.empty())
        object = L"/";

    Handle connection(WinHttpConnect(session, host.c_str(), components.nPort, 0));
    if (!connection)
        return fail(describe_error(GetLastError()));
    Request request(transfer);
    QUARN_TRY_VOID(request.open(connection.get(), object, components.nScheme == INTERNET_SCHEME_HTTPS));
    QUARN_TRY_VOID(request.send());
    // The request has gone out; its answer is read only from an address the hops
    // before allow.
    auto reached = request.remote_address();
    if (!reached)
        return fail(reached.error());
    QUARN_TRY_VOID(transfer.hops.admit(*reached));

    DWORD const status = request.status();
    if (is_redirect(status)) {
        if (auto location = request.header(WINHTTP_QUERY_LOCATION)) {
            auto next = resolve_uri(address, *location);
            if (!next)
                return fail("the server redirected to an address that could not be read: " + next.error());
            return std::optional<std::string>(std::move(*next));
        }
    }
    if (status >= 400) {
        std::string text = "the server answered " + std::to_string(status);
        if (auto reason = request.header(WINHTTP_QUERY_STATUS_TEXT); reason && !reason->empty())
            text += " " + *reason;
        return fail(std::move(text));
    }
    QUARN_TRY_VOID(request.read_body());
    return std::optional<std::string>();
}

}

WinHttpClient::WinHttpClient(RateFloor floor)
    : m_floor(floor)
{
}

Result<void> WinHttpClient::get(std::string const& url, std::function<bool(std::string_view)> const& sink,
    std::atomic<bool> const& cancelled)
{
    // The system's proxy settings; WinHTTP checks certificates against the system's
    // store. No user agent of its own, as on Linux.
    Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session)
        return fail("the HTTP client could not be created: " + describe_error(GetLastError()));
    // Only the connection has a time limit; a stalled answer meets the rate floor.
    if (!WinHttpSetTimeouts(session.get(), 0, connect_timeout_ms, 0, 0))
        return fail("the HTTP client could not be created: " + describe_error(GetLastError()));

    Transfer transfer { sink, cancelled, m_floor, RateWatch(m_floor, RateWatch::Clock::now()), 0, {} };
    std::string address = url;
    for (int hop = 0;; ++hop) {
        auto next = fetch(session.get(), address, transfer);
        if (!next)
            return fail(std::move(next.error()));
        if (!*next)
            return {};
        if (hop == max_redirects)
            return fail("the server redirected more than " + std::to_string(max_redirects) + " times");
        address = std::move(**next);
    }
}

}
