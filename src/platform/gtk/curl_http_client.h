#pragma once

#include "app/http_client.h"
#include "core/downloads/transfer_rate.h"

namespace quarn::shell {

// Plain GETs through libcurl, one blocking transfer on the calling worker thread.
class CurlHttpClient final : public HttpClient {
public:
    // Sets libcurl up for the process; create it before any worker thread runs. A
    // transfer slower than `floor` fails.
    explicit CurlHttpClient(RateFloor floor = {});
    CurlHttpClient(CurlHttpClient const&) = delete;
    CurlHttpClient& operator=(CurlHttpClient const&) = delete;
    ~CurlHttpClient() override;

    Result<void> get(std::string const& url, std::function<bool(std::string_view)> const& sink,
        std::atomic<bool> const& cancelled) override;

private:
    RateFloor m_floor;
};

}
