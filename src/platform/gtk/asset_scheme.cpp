/*
 * Serves an in-memory list of assets to a WebKit context under the program's own scheme.
 * register_asset_scheme gives serve_asset a heap copy of the span, which the context frees when it
 * drops the scheme, so the assets' bytes must outlive the context. Each request is matched by
 * exact path and answered from a memory stream over those bytes, without copying them.
 */
#include "platform/gtk/asset_scheme.h"

#include "core/config/app_location.h"
#include "core/system/glib_ptr.h"

#include <string>

namespace quarn::shell {

namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    auto const& assets = *static_cast<std::span<Asset const> const*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    for (auto const& asset : assets) {
        if (asset.path != path)
            continue;
        GObjectPtr<GInputStream> stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_data(
            asset.bytes.data(), static_cast<gssize>(asset.bytes.size()), nullptr));
        // The type is guessed from both the path's name and the bytes; when no MIME type results,
        // the answer goes out as application/octet-stream.
        gboolean uncertain = FALSE;
        GCharPtr type(g_content_type_guess(path.c_str(), reinterpret_cast<guchar const*>(asset.bytes.data()),
            asset.bytes.size(), &uncertain));
        GCharPtr mime(g_content_type_get_mime_type(type.get()));
        webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(asset.bytes.size()),
            mime ? mime.get() : "application/octet-stream");
        return;
    }
    // A path that matches no asset exactly gets a not-found error.
    GErrorPtr const error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No asset %s", path.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

}

void register_asset_scheme(WebKitWebContext* context, std::span<Asset const> assets)
{
    std::string const scheme(app_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset,
        new std::span<Asset const>(assets),
        [](gpointer data) { delete static_cast<std::span<Asset const>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}
