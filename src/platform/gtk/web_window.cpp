#include "platform/gtk/web_window.h"

#include "core/downloads/save_report.h"
#include "core/web_address.h"
#include "platform/gtk/default_handler.h"
#include "platform/gtk/save_overlay.h"
#include "platform/gtk/start_trace.h"
#include "platform/gtk/user_scripts.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/web_shell.h"

#include <gdk/gdkwayland.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quarn::shell {

WebWindow::WebWindow(WebShell& shell, std::string label, PageAccess access)
    : m_shell(shell)
    , m_label(std::move(label))
    , m_access(std::move(access))
{
}

Result<std::unique_ptr<WebWindow>> WebWindow::create(WebShell& shell, WebKitWebContext* context,
    WindowOptions const& options, std::string const& address, PageAccess access)
{
    std::unique_ptr<WebWindow> window(new WebWindow(shell, options.label, std::move(access)));
    window->m_window = GObjectPtr<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* gtk = window->gtk_window();
    gtk_window_set_title(gtk, options.title.c_str());
    int const width = static_cast<int>(std::lround(options.inner_width));
    int const height = static_cast<int>(std::lround(options.inner_height));
    gtk_window_set_default_size(gtk, width, height);
    gtk_window_set_resizable(gtk, options.resizable);
    gtk_window_set_keep_above(gtk, options.always_on_top);
    if (options.fullscreen)
        gtk_window_fullscreen(gtk);

    auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    window->m_web_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager.get(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(window->m_web_view);
    webkit_settings_set_user_agent(settings, options.user_agent.c_str());
    // A window that the user may not resize still needs its configured size: GTK
    // would otherwise shrink it to the web view's small natural size.
    if (!options.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(window->m_web_view), width, height);
    window->m_find_bar = std::make_unique<FindBar>(window->m_web_view);
    window->m_permissions
        = std::make_unique<PermissionPrompt>(window->m_web_view, window->m_access, options.profile_dir);
    // The web view fills its place; the program's own panels lie over it.
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(window->m_web_view));
    window->m_saves = std::make_unique<SaveOverlay>(save_action_labels(shell.environment()).cancel);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), window->m_saves->widget());
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), window->m_permissions->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), overlay, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(column), window->m_find_bar->widget(), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(gtk), column);
    gtk_widget_show(column);
    gtk_widget_show(overlay);
    gtk_widget_show(GTK_WIDGET(window->m_web_view));
    window->m_keys = std::make_unique<BrowserKeys>(gtk, window->m_web_view, *window->m_find_bar);

    window->m_bridge = std::make_unique<PageBridge>(*window, manager.get(), shell.bridge_handler());
    window->m_files = std::make_unique<FileChannel>(*window, shell.file_services());
    window->m_blob_saves = std::make_unique<BlobSaveChannel>(*window, manager.get(), shell.downloads());
    window->m_unreachable
        = std::make_unique<UnreachableSite>(window->m_web_view, shell.package_name(), options.icon_png);
    for (auto const& script : options.initialization_scripts)
        add_user_script(manager.get(), script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
    window->connect_signals();

    webkit_web_view_load_uri(window->m_web_view, address.c_str());
    trace_start_step("window");
    if (options.visible)
        QUARN_TRY_VOID(window->show());
    return window;
}

void WebWindow::connect_signals()
{
    g_signal_connect(m_web_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_web_view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    g_signal_connect(m_web_view, "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(m_web_view, "show-notification", G_CALLBACK(on_show_notification), this);
    g_signal_connect(m_web_view, "button-press-event", G_CALLBACK(on_input), this);
    g_signal_connect(m_window.get(), "key-press-event", G_CALLBACK(on_input), this);
    g_signal_connect(m_window.get(), "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(m_window.get(), "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(m_window.get(), "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(m_window.get(), "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window.get(), "destroy", G_CALLBACK(on_destroy), this);
}

WebWindow::~WebWindow()
{
    // The bridge unregisters itself from the web view's content manager, which goes
    // with the web view: it must go first.
    m_bridge.reset();
    m_files.reset();
    m_blob_saves.reset();
    m_unreachable.reset();
    m_keys.reset();
    m_find_bar.reset();
    m_permissions.reset();
    m_saves.reset();
    if (m_close_source)
        g_source_remove(m_close_source);
    if (m_web_view)
        g_signal_handlers_disconnect_by_data(m_web_view, this);
    if (m_window) {
        g_signal_handlers_disconnect_by_data(m_window.get(), this);
        if (!m_destroyed)
            gtk_widget_destroy(m_window.get());
    }
}

Result<void> WebWindow::show()
{
    if (m_destroyed)
        return fail("the window is gone");
    // A window hidden while minimized comes back minimized: unmapping forgets the
    // state, so it is asked for again before the window is mapped.
    if (!gtk_widget_get_visible(m_window.get()) && m_hidden_minimized) {
        gtk_window_iconify(gtk_window());
        m_minimized = true;
    }
    gtk_widget_show(m_window.get());
    return {};
}

void WebWindow::hide()
{
    if (gtk_widget_get_visible(m_window.get()))
        m_hidden_minimized = m_minimized;
    gtk_widget_hide(m_window.get());
}

void WebWindow::minimize()
{
    gtk_window_iconify(gtk_window());
}

void WebWindow::unminimize()
{
    m_hidden_minimized = false;
    gtk_window_deiconify(gtk_window());
}

// gtk_window_present would also restore a minimized window; focus leaves it minimized.
void WebWindow::focus()
{
    if (!m_minimized)
        gtk_window_present(gtk_window());
}

// The token goes where the display looks for it when the window is presented: on
// Wayland the compositor's activation (xdg-activation) takes it, on X11 it is the
// startup id, whose time lets the window manager give the focus. gtk_window_present
// also restores a window that the window manager has not yet told is restored.
void WebWindow::focus_with_token(std::string const& activation_token)
{
    if (!activation_token.empty()) {
        GdkDisplay* display = gtk_widget_get_display(m_window.get());
        if (GDK_IS_WAYLAND_DISPLAY(display))
            gdk_wayland_display_set_startup_notification_id(display, activation_token.c_str());
        else
            gtk_window_set_startup_id(gtk_window(), activation_token.c_str());
    }
    gtk_window_present(gtk_window());
}

// Restored before it is shown, as the tray's Show does, so that a window hidden while
// minimized is not minimized again on the way.
void WebWindow::bring_back()
{
    unminimize();
    if (show())
        gtk_window_present(gtk_window());
}

bool WebWindow::is_visible() const
{
    return gtk_widget_get_visible(m_window.get());
}

void WebWindow::close()
{
    if (m_close_source || m_destroyed)
        return;
    m_close_source = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<WebWindow*>(data);
            self->m_close_source = 0;
            gtk_widget_destroy(self->m_window.get());
            return G_SOURCE_REMOVE;
        },
        this);
}

// GDK measures in logical pixels; the window's scale factor turns them into device pixels.

// GDK knows a new state as soon as it reads the window manager's note of it, while
// GTK learns it only when the state event is dispatched, after a configure event
// that may already belong to the maximize.
bool WebWindow::is_maximized() const
{
    if (auto* window = gtk_widget_get_window(m_window.get()))
        return gdk_window_get_state(window) & GDK_WINDOW_STATE_MAXIMIZED;
    return gtk_window_is_maximized(gtk_window());
}

bool WebWindow::is_decorated() const
{
    return gtk_window_get_decorated(gtk_window());
}

PhysicalSize WebWindow::inner_size() const
{
    int width = 0;
    int height = 0;
    gtk_window_get_size(gtk_window(), &width, &height);
    int const scale = gtk_widget_get_scale_factor(m_window.get());
    return { static_cast<std::uint32_t>(std::max(width, 0) * scale),
        static_cast<std::uint32_t>(std::max(height, 0) * scale) };
}

PhysicalPosition WebWindow::outer_position() const
{
    // With the default north-west gravity this is the corner of the window manager's frame.
    int x = 0;
    int y = 0;
    gtk_window_get_position(gtk_window(), &x, &y);
    int const scale = gtk_widget_get_scale_factor(m_window.get());
    return { x * scale, y * scale };
}

std::optional<double> WebWindow::scale_factor() const
{
    GdkWindow* window = gtk_widget_get_window(m_window.get());
    if (!window)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(m_window.get()), window);
    if (!monitor)
        return std::nullopt;
    return gdk_monitor_get_scale_factor(monitor);
}

std::vector<MonitorArea> WebWindow::monitors() const
{
    GdkDisplay* display = gtk_widget_get_display(m_window.get());
    std::vector<MonitorArea> monitors;
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area {};
        gdk_monitor_get_geometry(monitor, &area);
        int const scale = gdk_monitor_get_scale_factor(monitor);
        PhysicalSize const size { static_cast<std::uint32_t>(area.width * scale),
            static_cast<std::uint32_t>(area.height * scale) };
        monitors.push_back({ { area.x * scale, area.y * scale }, size, static_cast<double>(scale) });
    }
    return monitors;
}

void WebWindow::set_decorated(bool decorated)
{
    gtk_window_set_decorated(gtk_window(), decorated);
}

void WebWindow::set_inner_size(LogicalSize size)
{
    gtk_window_resize(gtk_window(), std::max(1, static_cast<int>(std::lround(size.width))),
        std::max(1, static_cast<int>(std::lround(size.height))));
}

void WebWindow::set_outer_position(PhysicalPosition position)
{
    int const scale = gtk_widget_get_scale_factor(m_window.get());
    gtk_window_move(gtk_window(), position.x / scale, position.y / scale);
}

void WebWindow::maximize()
{
    gtk_window_maximize(gtk_window());
}

void WebWindow::set_fullscreen(bool flag, FullScreenCause cause)
{
    if (m_keys)
        m_keys->set_full_screen(flag, cause);
}

void WebWindow::start_dragging()
{
    GdkDisplay* display = gtk_widget_get_display(m_window.get());
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(gtk_window(), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

void WebWindow::evaluate(std::string const& script)
{
    webkit_web_view_evaluate_javascript(m_web_view, script.data(), static_cast<gssize>(script.size()),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED) {
        trace_start_step("load-committed");
        char const* address = webkit_web_view_get_uri(view);
        static_cast<WebWindow*>(data)->m_access.committed(address ? address : "");
    } else if (event == WEBKIT_LOAD_FINISHED) {
        trace_start_step("load-finished");
        // Also after a failed load: the page that says so is there.
        static_cast<WebWindow*>(data)->m_shell.first_load_done();
    }
}

gboolean WebWindow::on_input(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<WebWindow*>(data)->m_shell.user_input();
    return FALSE;
}

gboolean WebWindow::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* self = static_cast<WebWindow*>(data);
    // The program has one window: a link that asks for a new one opens in the
    // default browser, when the page may use the bridge; anything else is dropped.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && address
        && opens_in_browser(address) && self->m_access.allowed()) {
        open_with_default_handler(address);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The web view drops a document that it cannot show (a .bin served as
// application/octet-stream without an attachment header): the click on its link would
// do nothing at all. In the main frame such a document is saved instead, as a browser
// does; the page that linked to it stays. Everything else keeps the web view's own
// decision (attachments already become downloads).
gboolean WebWindow::decide_response(WebKitResponsePolicyDecision* decision)
{
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)
        || webkit_response_policy_decision_is_mime_type_supported(decision))
        return FALSE;
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

// The program has one window: the menu's items that open another do nothing here.
gboolean WebWindow::on_context_menu(
    WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    for (GList* item = webkit_context_menu_get_items(menu); item;) {
        auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
        item = item->next;
        switch (webkit_context_menu_item_get_stock_action(entry)) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            webkit_context_menu_remove(menu, entry);
            break;
        default:
            break;
        }
    }
    return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<WebWindow*>(data);
    self->m_fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    self->m_minimized = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    return FALSE;
}

// Every configure event is reported as a move; one that leaves the place as it was
// is no move to the store.
gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data)
{
    auto* self = static_cast<WebWindow*>(data);
    self->m_shell.window_event(*self, WindowEvent::Moved);
    return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<WebWindow*>(data);
    return self->m_shell.window_event(*self, WindowEvent::CloseRequested);
}

void WebWindow::on_title(WebKitWebView* view, GParamSpec*, gpointer data)
{
    auto* self = static_cast<WebWindow*>(data);
    char const* title = webkit_web_view_get_title(view);
    self->m_shell.title_changed(*self, title ? title : "");
}

// A notification of the page while the user does not see the window asks for their
// attention to the window too; the page's notification itself is shown as always.
gboolean WebWindow::on_show_notification(WebKitWebView*, WebKitNotification*, gpointer data)
{
    auto* self = static_cast<WebWindow*>(data);
    if (!self->is_visible() || self->m_minimized)
        gtk_window_set_urgency_hint(self->gtk_window(), TRUE);
    return FALSE;
}

gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
{
    gtk_window_set_urgency_hint(static_cast<WebWindow*>(data)->gtk_window(), FALSE);
    return FALSE;
}

void WebWindow::on_destroy(GtkWidget*, gpointer data)
{
    auto* self = static_cast<WebWindow*>(data);
    self->m_destroyed = true;
    // The web view still exists while "destroy" runs; it is disposed right after.
    self->m_bridge.reset();
    self->m_files.reset();
    self->m_blob_saves.reset();
    self->m_unreachable.reset();
    self->m_keys.reset();
    self->m_find_bar.reset();
    self->m_permissions.reset();
    g_signal_handlers_disconnect_by_data(self->m_web_view, self);
    self->m_web_view = nullptr;
    self->m_shell.window_destroyed(*self);
}

}
