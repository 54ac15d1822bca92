#pragma once

#include "util/result.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::shell {

// The fast way of a binary save's bytes from the page to the program. Script messages
// carry a large byte array slowly and at several times its size in memory, while a
// fetch() body reaches a URI scheme handler as it is. So the page's bridge POSTs the
// bytes to quarn-bytes://upload/<token>?offset=<n>&size=<n> first, in parts of a few
// MiB, with a token of its own making, and then makes its call with the token in place
// of the bytes; the call claims them here. Uploads are taken only from a web view whose
// committed page may use the bridge, and only from that page's own origin, never from a
// frame of another site inside it.
class ByteUploads {
public:
    // The address of the page committed in `view` when that page may use the bridge.
    using AllowedPage = std::function<std::optional<std::string>(WebKitWebView*)>;

    ByteUploads(WebKitWebContext*, AllowedPage);
    ByteUploads(ByteUploads const&) = delete;
    ByteUploads& operator=(ByteUploads const&) = delete;
    ~ByteUploads();

    // The uploaded bytes under `token`, once; on the main loop.
    Result<std::vector<std::uint8_t>> claim(std::string_view token);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
