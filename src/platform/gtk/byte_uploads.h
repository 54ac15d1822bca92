#pragma once

#include "core/bridge/page_access.h"
#include "core/result.h"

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
// fetch() body reaches a URI scheme handler as it is. So the bridge's carrier POSTs the
// bytes to quarn-bytes://upload/<token>?offset=<n>&size=<n> first, in parts of a few
// MiB, with a token of its own making, and then makes its call with the token in place
// of the bytes; the call claims them here. Uploads are taken only from a web view whose
// committed page may use the bridge, and only from that page's own origin, never from a
// frame of another site inside it. Only the bridge's carrier uploads: each of its
// requests carries a key of this run that page scripts never see, and no other
// request has its body read (see check_upload_request).
class ByteUploads {
public:
    // Who may call through the bridge in the window of `view`; nothing for a view of
    // no window.
    using PageAccessOf = std::function<PageAccess const*(WebKitWebView*)>;

    ByteUploads(WebKitWebContext*, PageAccessOf);
    ByteUploads(ByteUploads const&) = delete;
    ByteUploads& operator=(ByteUploads const&) = delete;
    ~ByteUploads();

    // The key of this run that the carrier sends in the Accept header of its uploads.
    static std::string const& key();

    // The uploaded bytes under `token`, once; on the main loop.
    Result<std::vector<std::uint8_t>> claim(std::string_view token);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}
