/*
 * Handles the web view's permission requests for location, notifications, camera and microphone.
 * on_request sorts each request: it is refused at once when page access is not allowed or the page
 * has no origin, settled from stored answers when every permission it asks for has the same
 * remembered answer, and queued otherwise. The front of the queue is the question shown in the
 * info bar. ask_next shows or hides the bar, and answer settles the front request and any matching
 * queued ones. A committed load, like the destructor, denies everything still queued.
 */
#include "platform/gtk/permission_prompt.h"

#include "core/web_address.h"

#include <algorithm>

namespace quarn::shell {

namespace {

// Response ids for the bar's buttons; being positive keeps them apart from GTK's own negative
// response ids.
enum Response { Deny = 1, Allow = 2 };

// An empty list means a kind not handled here; user media yields Camera, Microphone or both, in
// that order.
std::vector<SitePermission> asked_by(WebKitPermissionRequest* request)
{
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return { SitePermission::Location };
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return { SitePermission::Notifications };
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        std::vector<SitePermission> asked;
        if (webkit_user_media_permission_is_for_video_device(media))
            asked.push_back(SitePermission::Camera);
        if (webkit_user_media_permission_is_for_audio_device(media))
            asked.push_back(SitePermission::Microphone);
        return asked;
    }
    return {};
}

void settle(WebKitPermissionRequest* request, bool allow)
{
    if (allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

}

PermissionPrompt::PermissionPrompt(
    WebKitWebView* web_view, PageAccess const& access, std::filesystem::path const& data_dir)
    : m_web_view(web_view)
    , m_access(access)
    , m_permissions(data_dir)
    , m_bar(GObjectPtr<GtkWidget>::retain(gtk_info_bar_new()))
{
    auto* bar = GTK_INFO_BAR(m_bar.get());
    gtk_info_bar_set_message_type(bar, GTK_MESSAGE_QUESTION);
    m_question = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(m_question), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), m_question);
    gtk_info_bar_add_button(bar, "_Deny", Deny);
    gtk_info_bar_add_button(bar, "_Allow", Allow);
    gtk_widget_show_all(m_bar.get());
    // The label and buttons are already shown, so no-show-all keeps a later show_all on the window
    // from revealing the bar; only ask_next shows it.
    gtk_widget_set_no_show_all(m_bar.get(), TRUE);
    gtk_widget_hide(m_bar.get());
    g_signal_connect(m_bar.get(), "response", G_CALLBACK(on_response), this);
    g_signal_connect(m_web_view, "permission-request", G_CALLBACK(on_request), this);
    g_signal_connect(m_web_view, "load-changed", G_CALLBACK(on_load_changed), this);
}

PermissionPrompt::~PermissionPrompt()
{
    // Disconnecting first means no response or load signal can reach a destroyed object.
    g_signal_handlers_disconnect_by_data(m_web_view, this);
    g_signal_handlers_disconnect_by_data(m_bar.get(), this);
    for (auto& pending : m_pending)
        webkit_permission_request_deny(pending.request.get());
}

gboolean PermissionPrompt::on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data)
{
    auto* self = static_cast<PermissionPrompt*>(data);
    auto asked = asked_by(request);
    // FALSE leaves unknown kinds to WebKit's default handling.
    if (asked.empty())
        return FALSE;
    char const* address = webkit_web_view_get_uri(view);
    auto origin = address ? origin_of(address) : std::nullopt;
    if (!self->m_access.allowed() || !origin) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    // Answered before: every permission it asks for has the same remembered answer.
    auto const first = self->m_permissions.allowed(*origin, asked.front());
    // Example: camera remembered as allowed but microphone unknown gives first = true and a
    // mismatch, so the user is asked; an empty first makes known false at once.
    bool const known = first && std::all_of(asked.begin(), asked.end(), [&](SitePermission permission) {
        return self->m_permissions.allowed(*origin, permission) == first;
    });
    if (known) {
        settle(request, *first);
        return TRUE;
    }
    // The request is retained so it outlives the signal, and returning TRUE tells WebKit the
    // answer comes later.
    self->m_pending.push_back(
        { GObjectPtr<WebKitPermissionRequest>::retain(request), std::move(*origin), asked });
    // Only the front entry is shown; later ones wait until answer calls ask_next.
    if (self->m_pending.size() == 1)
        self->ask_next();
    return TRUE;
}

void PermissionPrompt::ask_next()
{
    if (m_pending.empty()) {
        gtk_widget_hide(m_bar.get());
        return;
    }
    auto const& pending = m_pending.front();
    auto const address = parse_web_address(pending.origin);
    std::string const host = address ? address->host : pending.origin;
    gtk_label_set_text(GTK_LABEL(m_question), permission_question(host, pending.asked).c_str());
    gtk_widget_show(m_bar.get());
}

void PermissionPrompt::on_response(GtkInfoBar*, int response, gpointer data)
{
    auto* self = static_cast<PermissionPrompt*>(data);
    // Any other response leaves the queue as it is.
    if (!self->m_pending.empty() && (response == Allow || response == Deny))
        self->answer(response == Allow);
}

void PermissionPrompt::answer(bool allow)
{
    // Taken out of the queue before settling, so the erase_if below never meets this entry.
    Pending const pending = std::move(m_pending.front());
    m_pending.pop_front();
    // A failed remember is only logged; the request is still settled.
    if (auto kept = m_permissions.remember(pending.origin, pending.asked, allow); !kept)
        g_warning("The answer holds for this run only: %s", kept.error().c_str());
    settle(pending.request.get(), allow);
    // Requests of the same site for the same things, made while the bar was up, take
    // the same answer.
    std::erase_if(m_pending, [&](Pending const& other) {
        // Only exact matches are settled: the same origin and the same permissions in the same
        // order.
        if (other.origin != pending.origin || other.asked != pending.asked)
            return false;
        settle(other.request.get(), allow);
        return true;
    });
    ask_next();
}

// A request belongs to the document that made it: a new document drops the questions
// the old one left open.
void PermissionPrompt::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<PermissionPrompt*>(data);
    // Only a committed new document clears the queue.
    if (event != WEBKIT_LOAD_COMMITTED || self->m_pending.empty())
        return;
    for (auto& pending : self->m_pending)
        webkit_permission_request_deny(pending.request.get());
    self->m_pending.clear();
    // With the queue now empty, this hides the bar.
    self->ask_next();
}

}
