// One GTK + WebKitGTK window that loads an address again and again with the program's
// initialization scripts, as the main window injects them, and with each new load
// switches the event and style scripts on or off. The page-scripts benchmark so compares
// loads with and without those two in one process, side by side in time.
#include "core/config/app_config.h"
#include "core/system/glib_ptr.h"
#include "generated/gtk_scripts.h"
#include "generated/program_documents.h"
#include "platform/gtk/user_scripts.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace {

struct Scripts {
    quarn::GObjectPtr<WebKitUserContentManager> manager;
    std::string configuration_line;
    bool with_event_and_style { false };
};

// The bridge's page side is there both ways: the event script takes its operations as
// the document loads. Nothing here answers its calls; the benchmark's page makes none.
void install(Scripts& scripts)
{
    webkit_user_content_manager_remove_all_scripts(scripts.manager.get());
    quarn::shell::add_user_script(scripts.manager.get(), quarn::shell::embedded::page_bridge_js,
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
    auto const& page = quarn::generated::program_documents.page_scripts;
    std::vector<std::string_view> texts { scripts.configuration_line, page.toast };
    if (scripts.with_event_and_style) {
        texts.push_back(page.event);
        texts.push_back(page.style);
    }
    texts.push_back(page.custom);
    for (auto text : texts)
        quarn::shell::add_user_script(
            scripts.manager.get(), text, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
}

// Before the next document exists: it gets the other set of scripts.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event != WEBKIT_LOAD_STARTED)
        return;
    auto& scripts = *static_cast<Scripts*>(data);
    scripts.with_event_and_style = !scripts.with_event_and_style;
    install(scripts);
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        g_printerr("usage: %s URL\n", argv[0]);
        return 2;
    }
    auto config = quarn::load_app_config(quarn::generated::program_documents.app_config);
    if (!config) {
        g_printerr("%s\n", config.error().c_str());
        return 1;
    }
    gtk_init(&argc, &argv);

    Scripts scripts { quarn::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()),
        quarn::configuration_line(config->windows.front()) };
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", scripts.manager.get(), nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &scripts);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
