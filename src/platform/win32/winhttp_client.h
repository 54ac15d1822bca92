#pragma once

#include "app/http_client.h"
#include "core/downloads/transfer_rate.h"

namespace quarn::win32 {

// Plain GETs through WinHTTP, with the system's certificate store and proxy settings.
// Each transfer runs WinHTTP's asynchronous calls and waits for them on the calling
// worker thread, waking a few times a second to honour cancellation and the rate
// floor. Redirects are followed here, hop by hop, so that each hop's scheme and the
// address it reached are checked before its body is read.
class WinHttpClient final : public HttpClient {
public:
    // A transfer slower than `floor` fails.
    explicit WinHttpClient(RateFloor floor = {});

    Result<void> get(std::string const& url, std::function<bool(std::string_view)> const& sink,
        std::atomic<bool> const& cancelled) override;

private:
    RateFloor m_floor;
};

}
