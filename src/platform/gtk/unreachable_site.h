#pragma once

#include "app/unreachable_page.h"
#include "core/system/glib_ptr.h"

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace quarn::shell {

// Shows the program's own page in a web view whose site cannot be reached, in place of
// the web view's one line of text, and loads the site again by itself: after a wait that
// grows with each failure, and at once when the network comes back. A certificate that
// is not trusted gets the page but no retry, and never a way to go on.
class UnreachableSite {
public:
    UnreachableSite(WebKitWebView*, std::string program_name, std::string_view icon_png);
    UnreachableSite(UnreachableSite const&) = delete;
    UnreachableSite& operator=(UnreachableSite const&) = delete;
    ~UnreachableSite();

private:
    static gboolean on_load_failed(
        WebKitWebView*, WebKitLoadEvent, char const* address, GError*, gpointer self);
    static gboolean on_tls_failed(
        WebKitWebView*, char const* address, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

    void show(std::string address, LoadFailure, std::string_view detail);
    void retry();
    void cancel_retry();

    WebKitWebView* m_web_view;
    std::string m_program_name;
    std::string_view m_icon_png;
    GObjectPtr<GNetworkMonitor> m_network;
    std::string m_address; // the site the page stands for
    bool m_page_loading { false }; // the page itself is on its way into the view
    unsigned m_attempts { 0 };
    guint m_retry_source { 0 };
};

}
