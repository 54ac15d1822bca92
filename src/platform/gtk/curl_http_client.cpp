#include "platform/gtk/curl_http_client.h"

#include "core/address_space.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace quarn::shell {

namespace {

constexpr long connect_timeout_seconds = 30;

struct Transfer {
    std::function<bool(std::string_view)> const& sink;
    std::atomic<bool> const& cancelled;
    RateFloor floor;
    RateWatch rate;
    std::uint64_t received { 0 };
    RedirectGuard hops;
    // Why a callback stopped the transfer, when it was not the program ending.
    std::string stopped;
};

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    size_t const bytes = size * count;
    transfer->received += bytes;
    // A short count makes libcurl stop with a write error.
    return transfer->sink(std::string_view(data, bytes)) ? bytes : 0;
}

// libcurl calls this at least once a second, whether bytes come or not.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->cancelled.load())
        return 1;
    if (transfer->rate.too_slow(RateWatch::Clock::now(), transfer->received)) {
        transfer->stopped = "the server sent " + transfer->floor.describe();
        return 1;
    }
    return 0;
}

// Runs before each request, the first and every redirect, once its connection is
// open: the address it reached decides whether the request may go out.
int on_request(void* user, char* primary_ip, char*, int, int)
{
    auto* transfer = static_cast<Transfer*>(user);
    auto admitted = transfer->hops.admit(primary_ip);
    if (admitted)
        return CURL_PREREQFUNC_OK;
    transfer->stopped = admitted.error();
    return CURL_PREREQFUNC_ABORT;
}

// libcurl with its TLS, LDAP and SSH libraries takes some 20 to 40 ms to load and
// link, and a megabyte of memory, which start-up would pay for a download that may
// never come. The program is therefore not linked with it: the first transfer loads
// the library by its fixed name, once per process, and finds the few calls it makes.
struct Curl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_global_cleanup) global_cleanup;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

template<typename Function>
bool find(void* library, char const* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The loaded library's calls, or why it could not be loaded. The library stays loaded
// for the rest of the process.
Result<Curl const*> curl()
{
    static std::once_flag loading;
    static Curl calls {};
    static std::string failure;
    std::call_once(loading, [] {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            char const* why = dlerror();
            failure = std::string("the HTTP library could not be loaded: ") + (why ? why : "libcurl.so.4");
            return;
        }
        if (!(find(library, "curl_global_init", calls.global_init)
                && find(library, "curl_global_cleanup", calls.global_cleanup)
                && find(library, "curl_easy_init", calls.easy_init)
                && find(library, "curl_easy_setopt", calls.easy_setopt)
                && find(library, "curl_easy_perform", calls.easy_perform)
                && find(library, "curl_easy_cleanup", calls.easy_cleanup)
                && find(library, "curl_easy_strerror", calls.easy_strerror)
                && find(library, "curl_slist_append", calls.slist_append)
                && find(library, "curl_slist_free_all", calls.slist_free_all)))
            failure = "the HTTP library lacks a call this program makes";
    });
    if (!failure.empty())
        return fail(failure);
    return &calls;
}

struct CurlDeleter {
    Curl const* calls;
    void operator()(CURL* handle) const { calls->easy_cleanup(handle); }
};
struct SlistDeleter {
    Curl const* calls;
    void operator()(curl_slist* list) const { calls->slist_free_all(list); }
};

}

CurlHttpClient::CurlHttpClient(RateFloor floor)
    : m_floor(floor)
{
}

CurlHttpClient::~CurlHttpClient()
{
    if (m_set_up)
        (*curl())->global_cleanup();
}

Result<void> CurlHttpClient::get(std::string const& url, std::function<bool(std::string_view)> const& sink,
    std::atomic<bool> const& cancelled)
{
    Curl const* calls = QUARN_TRY(curl());
    // This libcurl sets itself up safely while other threads run.
    std::call_once(m_setup, [&] { m_set_up = calls->global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    std::unique_ptr<CURL, CurlDeleter> handle(calls->easy_init(), CurlDeleter { calls });
    if (!handle)
        return fail("the HTTP client could not be created");
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        calls->slist_append(nullptr, "Accept: */*"), SlistDeleter { calls });
    Transfer transfer { sink, cancelled, m_floor, RateWatch(m_floor, RateWatch::Clock::now()), 0, {}, {} };
    char error[CURL_ERROR_SIZE] = {};

    CURL* curl = handle.get();
    calls->easy_setopt(curl, CURLOPT_URL, url.c_str());
    calls->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    calls->easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    calls->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl would otherwise follow a redirect to any scheme it knows.
    calls->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    calls->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    calls->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    calls->easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    calls->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    calls->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    calls->easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    calls->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    calls->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    calls->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    calls->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    calls->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    calls->easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_request);
    calls->easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    calls->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    CURLcode const code = calls->easy_perform(curl);
    if (code == CURLE_OK)
        return {};
    if (!transfer.stopped.empty())
        return fail(std::move(transfer.stopped));
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return fail("the download was stopped as the program ended");
    return fail(error[0] ? error : calls->easy_strerror(code));
}

}
