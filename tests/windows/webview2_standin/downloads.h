#pragma once

#include "devtools.h"

#include <WebView2.h>

#include <memory>
#include <string>

namespace standin {

// The web view's own downloads (ICoreWebView2_4's DownloadStarting) over the browser's
// download events: the browser saves each download of the page's frames into the
// stand-in's folder, and the program's handlers decide, perhaps deferred, whether it
// goes on and where its file ends up.
class Downloads {
public:
    // `session`: the page target's flattened session; `sender`: the web view, handed to
    // the handlers (not held: the web view owns this object).
    Downloads(std::shared_ptr<DevTools>, std::string session, ICoreWebView2* sender);
    Downloads(Downloads const&) = delete;
    Downloads& operator=(Downloads const&) = delete;
    ~Downloads();

    HRESULT add_download_starting(ICoreWebView2DownloadStartingEventHandler*, EventRegistrationToken*);
    HRESULT remove_download_starting(EventRegistrationToken);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
