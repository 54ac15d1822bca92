#pragma once

#include "app/http_client.h"
#include "core/downloads/transfer_rate.h"

#include <mutex>

namespace quarn::shell {

// Plain GETs through libcurl, one blocking transfer on the calling worker thread.
class CurlHttpClient final : public HttpClient {
public:
    // A transfer slower than `floor` fails. libcurl (and its TLS library) is loaded and
    // set up for the process by the first transfer, not at start-up, where nothing
    // needs it.
    explicit CurlHttpClient(RateFloor floor = {});
    CurlHttpClient(CurlHttpClient const&) = delete;
    CurlHttpClient& operator=(CurlHttpClient const&) = delete;
    ~CurlHttpClient() override;

    Result<void> get(std::string const& url, std::function<bool(std::string_view)> const& sink,
        std::atomic<bool> const& cancelled) override;

private:
    RateFloor m_floor;
    std::once_flag m_setup;
    bool m_set_up { false };
};

}
