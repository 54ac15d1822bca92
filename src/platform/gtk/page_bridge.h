#pragma once

#include "app/bridge/bridge_handler.h"

#include <webkit2/webkit2.h>

namespace quarn::shell {

class WebWindow;

// The transport of `pageBridge` for one window: installs the page script and the
// carrier, turns each message of the carrier into a typed call, hands it to the
// program's bridge handler and carries the answer back to the page.
class PageBridge {
public:
    PageBridge(WebWindow&, WebKitUserContentManager*, BridgeHandler&);
    PageBridge(PageBridge const&) = delete;
    PageBridge& operator=(PageBridge const&) = delete;
    ~PageBridge();

private:
    static gboolean on_message(
        WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    WebWindow& m_window;
    WebKitUserContentManager* m_manager;
    BridgeHandler& m_handler;
};

}
