#include "platform/gtk/default_handler.h"

#include "core/downloads/file_io.h"
#include "platform/gtk/page_drawing.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

namespace quarn::shell {

namespace {

// Runs in the new process before it starts the handler: it gets the umask the user
// gave this program, not the private one this program makes its own files under.
void give_back_user_umask(gpointer)
{
    umask(static_cast<mode_t>(user_umask()));
}

GObjectPtr<GAppInfo> default_handler_for(std::string const& uri)
{
    GCharPtr scheme(g_uri_parse_scheme(uri.c_str()));
    if (!scheme)
        return {};
    if (g_ascii_strcasecmp(scheme.get(), "file") == 0) {
        auto file = GObjectPtr<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
        return GObjectPtr<GAppInfo>::adopt(g_file_query_default_handler(file.get(), nullptr, nullptr));
    }
    return GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
}

}

void open_with_default_handler(std::string const& uri)
{
    auto const context = launch_context_for_other_programs();
    if (auto handler = default_handler_for(uri); handler && G_IS_DESKTOP_APP_INFO(handler.get())) {
        GList uris { const_cast<char*>(uri.c_str()), nullptr, nullptr };
        if (g_desktop_app_info_launch_uris_as_manager(G_DESKTOP_APP_INFO(handler.get()), &uris, context.get(),
                G_SPAWN_SEARCH_PATH, give_back_user_umask, nullptr, nullptr, nullptr, nullptr))
            return;
    }
    // A handler that is no desktop entry, or none that could start: GIO's own way,
    // which also says so where it can.
    g_app_info_launch_default_for_uri_async(uri.c_str(), context.get(), nullptr, nullptr, nullptr);
}

}
