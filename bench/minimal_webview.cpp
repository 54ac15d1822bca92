// The smallest useful GTK + WebKitGTK program: one window, one web view, one address.
// The start-up benchmark runs it beside the wrapper to see what the wrapper adds. With
// --sandbox its web content runs in WebKit's sandbox, as the wrapper's does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

int main(int argc, char** argv)
{
    bool const sandbox = argc == 3 && std::string_view(argv[1]) == "--sandbox";
    if (argc != 2 && !sandbox) {
        g_printerr("usage: %s [--sandbox] URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    if (sandbox)
        webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
