/*
 * Builds a toplevel GTK window that holds a WebKit web view, with a permission bar above it, a
 * save overlay over it and a find bar below. Creation builds the widgets and helpers, connects the
 * signals, starts the page load and shows the window only if asked. Load, title, configure,
 * delete, input and destroy signals are forwarded to WebShell. Window-state events keep the
 * minimized and fullscreen flags that focus, show and notifications read.
 */
#pragma once

#include "app/platform.h"
#include "core/system/glib_ptr.h"
#include "platform/gtk/blob_save_channel.h"
#include "platform/gtk/browser_keys.h"
#include "platform/gtk/file_channel.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/page_bridge.h"
#include "platform/gtk/permission_prompt.h"
#include "platform/gtk/unreachable_site.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

namespace quarn::shell {

class SaveOverlay;
class WebShell;

// A toplevel GTK window holding one web view.
class WebWindow final : public Window {
public:
    // Shows the window only when options.visible is set; if that show fails, the error is returned
    // and the half-built window is destroyed with its pointer.
    static Result<std::unique_ptr<WebWindow>> create(
        WebShell&, WebKitWebContext*, WindowOptions const&, std::string const& address, PageAccess);
    WebWindow(WebWindow const&) = delete;
    WebWindow& operator=(WebWindow const&) = delete;
    // Drops the bridge first, while the content manager still exists, and destroys the GTK window
    // only if its "destroy" signal has not already run.
    ~WebWindow() override;

    std::string const& label() const override { return m_label; }
    Result<void> show() override;
    void hide() override;
    void minimize() override;
    void unminimize() override;
    void focus() override;
    void focus_with_token(std::string const& activation_token) override;
    bool is_visible() const override;

    // After every listener of the present event has run.
    void close() override;

    bool is_maximized() const override;
    bool is_fullscreen() const override { return m_fullscreen; }
    bool is_decorated() const override;
    PhysicalSize inner_size() const override;
    // GDK's logical position times the window's scale factor: x 100 at scale 2 gives 200, and
    // set_outer_position divides it back.
    PhysicalPosition outer_position() const override;
    std::optional<double> scale_factor() const override;
    std::vector<MonitorArea> monitors() const override;
    void set_decorated(bool) override;
    void set_inner_size(LogicalSize) override;
    void set_outer_position(PhysicalPosition) override;
    void maximize() override;
    void set_fullscreen(bool, FullScreenCause) override;
    void start_dragging() override;
    PageAccess const& page_access() const override { return m_access; }

    // Runs the script in the page; its result and any error are ignored.
    void evaluate(std::string const& script);

    GtkWindow* gtk_window() const { return GTK_WINDOW(m_window.get()); }
    WebKitWebView* web_view() const { return m_web_view; }
    SaveOverlay& save_overlay() { return *m_saves; }
    // Shows the window as the tray's Show does, restored, and raises it.
    void bring_back();

private:
    WebWindow(WebShell&, std::string label, PageAccess);
    void install_scripts(WindowOptions const&);
    void connect_signals();

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_decide_policy(
        WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    // Turns a main-frame response with an unsupported MIME type into a download; FALSE keeps
    // WebKit's own decision.
    static gboolean decide_response(WebKitResponsePolicyDecision*);
    static gboolean on_context_menu(
        WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    // Drops the helpers while the web view still exists, nulls m_web_view, then tells the shell;
    // after this, show fails and close does nothing.
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_title(WebKitWebView*, GParamSpec*, gpointer self);
    static gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_input(GtkWidget*, GdkEvent*, gpointer self);

    WebShell& m_shell;
    std::string m_label;
    GObjectPtr<GtkWidget> m_window;
    WebKitWebView* m_web_view { nullptr }; // owned by m_window
    std::unique_ptr<PageBridge> m_bridge;
    std::unique_ptr<FileChannel> m_files;
    std::unique_ptr<BlobSaveChannel> m_blob_saves;
    std::unique_ptr<UnreachableSite> m_unreachable;
    std::unique_ptr<FindBar> m_find_bar;
    std::unique_ptr<PermissionPrompt> m_permissions;
    std::unique_ptr<BrowserKeys> m_keys; // after the find bar, which it opens
    std::unique_ptr<SaveOverlay> m_saves;
    PageAccess m_access;
    bool m_fullscreen { false };
    bool m_minimized { false };
    // Set by hide from m_minimized, read by show to iconify before mapping, cleared by unminimize.
    bool m_hidden_minimized { false }; // minimized when it was last hidden
    bool m_destroyed { false };
    // Idle source of a pending close; while it is set, close does nothing more.
    guint m_close_source { 0 };
};

}
