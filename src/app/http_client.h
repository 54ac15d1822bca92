#pragma once

#include "core/result.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace quarn {

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // One GET of `url` with the client's defaults (Accept "*/*", up to 10 redirects,
    // http and https only). Each redirect must pass a RedirectGuard on the address it
    // reaches: no public server sends the request on into the local network or to
    // this computer. The body goes to `sink` piece by piece as it arrives;
    // when the sink answers false the transfer stops. An HTTP error status (400 and
    // above) is a failure, and so is a transfer slower than the client's rate floor
    // (by default less than 1 KiB/s over a minute: see RateFloor). The error is the
    // client's description of what failed.
    // Setting `cancelled` stops the transfer at its next chance.
    virtual Result<void> get(std::string const& url, std::function<bool(std::string_view)> const& sink,
        std::atomic<bool> const& cancelled)
        = 0;
};

}
