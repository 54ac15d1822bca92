// The smallest useful GTK + WebKitGTK program: one window, one web view, one address.
// The start-up benchmark runs it beside the wrapper to see what the wrapper adds. With
// --sandbox its web content runs in WebKit's sandbox, as the wrapper's does; with
// --profile DIR the web view keeps its data and its disk cache in DIR, as the wrapper
// keeps them in its data and cache folders, so that a second start finds them.
// With G_MESSAGES_DEBUG=quarn-startup it marks the same start-up steps as the wrapper.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace {

void trace(char const* step)
{
    g_log("quarn-startup", G_LOG_LEVEL_DEBUG, "%s %" G_GINT64_FORMAT, step, g_get_monotonic_time());
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        trace("load-committed");
    else if (event == WEBKIT_LOAD_FINISHED)
        trace("load-finished");
}

}

int main(int argc, char** argv)
{
    trace("main");
    bool sandbox = false;
    std::string profile;
    int next = 1;
    for (; next < argc - 1; ++next) {
        std::string_view const option = argv[next];
        if (option == "--sandbox")
            sandbox = true;
        else if (option == "--profile" && next + 2 < argc)
            profile = argv[++next];
        else
            break;
    }
    if (next != argc - 1) {
        g_printerr("usage: %s [--sandbox] [--profile DIR] URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    trace("display");
    WebKitWebContext* context = webkit_web_context_get_default();
    if (!profile.empty()) {
        std::string const data = profile + "/data";
        std::string const cache = profile + "/cache";
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
    }
    if (sandbox)
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    trace("web-context");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
    trace("window");
    gtk_widget_show_all(window);
    trace("main-loop");
    gtk_main();
    return 0;
}
