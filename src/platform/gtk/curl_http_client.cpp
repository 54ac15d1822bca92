#include "platform/gtk/curl_http_client.h"

#include "core/address_space.h"

#include <curl/curl.h>

#include <memory>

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

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}

CurlHttpClient::CurlHttpClient(RateFloor floor)
    : m_floor(floor)
{
}

CurlHttpClient::~CurlHttpClient()
{
    if (m_set_up)
        curl_global_cleanup();
}

Result<void> CurlHttpClient::get(std::string const& url, std::function<bool(std::string_view)> const& sink,
    std::atomic<bool> const& cancelled)
{
    // This libcurl sets itself up safely while other threads run.
    std::call_once(m_setup, [this] { m_set_up = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return fail("the HTTP client could not be created");
    std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Accept: */*"));
    Transfer transfer { sink, cancelled, m_floor, RateWatch(m_floor, RateWatch::Clock::now()), 0, {}, {} };
    char error[CURL_ERROR_SIZE] = {};

    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl would otherwise follow a redirect to any scheme it knows.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, on_request);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    CURLcode const code = curl_easy_perform(curl);
    if (code == CURLE_OK)
        return {};
    if (!transfer.stopped.empty())
        return fail(std::move(transfer.stopped));
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return fail("the download was stopped as the program ended");
    return fail(error[0] ? error : curl_easy_strerror(code));
}

}
