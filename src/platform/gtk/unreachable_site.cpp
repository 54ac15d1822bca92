#include "platform/gtk/unreachable_site.h"

namespace quarn::shell {

namespace {

// Errors that are no failure of the site: a load the user or the program replaced or
// stopped, a response that became a download.
bool is_interruption(GError const* error)
{
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR
        || error->domain == WEBKIT_DOWNLOAD_ERROR;
}

// The error says best what happened; without a network a name does not resolve either,
// and that is said as the cause.
LoadFailure failure_of(GError const* error, bool network_available)
{
    if (error->domain == G_RESOLVER_ERROR)
        return network_available ? LoadFailure::HostNotFound : LoadFailure::NoNetwork;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_TIMED_OUT:
            return LoadFailure::TimedOut;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return network_available ? LoadFailure::HostNotFound : LoadFailure::NoNetwork;
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return LoadFailure::NoNetwork;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
            return LoadFailure::NoAnswer;
        default:
            break;
        }
    }
    return network_available ? LoadFailure::Other : LoadFailure::NoNetwork;
}

}

UnreachableSite::UnreachableSite(WebKitWebView* web_view, std::string program_name, std::string_view icon_png)
    : m_web_view(web_view)
    , m_program_name(std::move(program_name))
    , m_icon_png(icon_png)
    , m_network(GObjectPtr<GNetworkMonitor>::retain(g_network_monitor_get_default()))
{
    g_signal_connect(m_web_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_web_view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
    g_signal_connect(m_web_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_network.get(), "network-changed", G_CALLBACK(on_network_changed), this);
}

UnreachableSite::~UnreachableSite()
{
    cancel_retry();
    g_signal_handlers_disconnect_by_data(m_network.get(), this);
    g_signal_handlers_disconnect_by_data(m_web_view, this);
}

gboolean UnreachableSite::on_load_failed(
    WebKitWebView*, WebKitLoadEvent, char const* address, GError* error, gpointer data)
{
    auto* self = static_cast<UnreachableSite*>(data);
    if (!address || is_interruption(error))
        return FALSE;
    bool const available = g_network_monitor_get_network_available(self->m_network.get());
    self->show(address, failure_of(error, available), error->message);
    return TRUE;
}

gboolean UnreachableSite::on_tls_failed(
    WebKitWebView*, char const* address, GTlsCertificate*, GTlsCertificateFlags, gpointer data)
{
    static_cast<UnreachableSite*>(data)->show(address ? address : "", LoadFailure::Certificate, {});
    return TRUE;
}

void UnreachableSite::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<UnreachableSite*>(data);
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    if (self->m_page_loading) {
        self->m_page_loading = false;
        return;
    }
    // A document of the site (or anything the user went to instead) is in the view:
    // the next failure starts waiting from the shortest time again.
    self->m_attempts = 0;
    char const* address = webkit_web_view_get_uri(view);
    if (!address || self->m_address != address)
        self->cancel_retry();
}

void UnreachableSite::on_network_changed(GNetworkMonitor*, gboolean available, gpointer data)
{
    auto* self = static_cast<UnreachableSite*>(data);
    if (available && self->m_retry_source) {
        self->m_attempts = 0;
        self->retry();
    }
}

void UnreachableSite::show(std::string address, LoadFailure failure, std::string_view detail)
{
    cancel_retry();
    std::string const page = unreachable_page(m_program_name, m_icon_png, { address, failure, detail });
    m_address = std::move(address);
    m_page_loading = true;
    // Under the site's own address, so that the page's "Try again" and the window's
    // reload load the site itself.
    webkit_web_view_load_alternate_html(m_web_view, page.c_str(), m_address.c_str(), nullptr);
    if (!retries_by_itself(failure))
        return;
    auto const delay = retry_delay(m_attempts++);
    m_retry_source = g_timeout_add_seconds(
        static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<UnreachableSite*>(data);
            self->m_retry_source = 0;
            self->retry();
            return G_SOURCE_REMOVE;
        },
        this);
}

void UnreachableSite::retry()
{
    cancel_retry();
    webkit_web_view_load_uri(m_web_view, m_address.c_str());
}

void UnreachableSite::cancel_retry()
{
    if (m_retry_source)
        g_source_remove(std::exchange(m_retry_source, 0));
}

}
