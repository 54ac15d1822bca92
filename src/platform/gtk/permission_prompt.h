#pragma once

#include "app/site_permissions.h"
#include "core/bridge/page_access.h"
#include "core/system/glib_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::shell {

// Asks the user, in a bar above the page, whether the site may know the location, use
// the camera or microphone, or show notifications, and keeps the answer per origin
// (app/site_permissions.h) so that the site is not asked again. Pages that may not use
// the bridge are refused without a question; other requests keep the web view's answer.
class PermissionPrompt {
public:
    PermissionPrompt(WebKitWebView*, PageAccess const&, std::filesystem::path const& data_dir);
    PermissionPrompt(PermissionPrompt const&) = delete;
    PermissionPrompt& operator=(PermissionPrompt const&) = delete;
    ~PermissionPrompt();

    // The bar's widget, for the window to hold.
    GtkWidget* widget() const { return m_bar.get(); }

private:
    struct Pending {
        GObjectPtr<WebKitPermissionRequest> request;
        std::string origin;
        std::vector<SitePermission> asked;
    };

    static gboolean on_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static void on_response(GtkInfoBar*, int response, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);

    void ask_next();
    void answer(bool allow);

    WebKitWebView* m_web_view;
    PageAccess const& m_access;
    SitePermissions m_permissions;
    GObjectPtr<GtkWidget> m_bar;
    GtkWidget* m_question { nullptr }; // held by m_bar
    std::deque<Pending> m_pending; // the first is the one asked
};

}
