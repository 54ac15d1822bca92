#pragma once

#include "app/platform.h"
#include "core/config/environment.h"

#include <webkit2/webkit2.h>

namespace quarn::shell {

// Takes over the downloads that the web view starts by itself (an attachment, a type
// it cannot show, a download link that the page scripts did not divert): they land
// in the Downloads folder under a free name, through a temporary file, with the same
// notices as the program's own download commands.
class WebDownloads {
public:
    WebDownloads(WebKitWebContext*, Application&, Environment);
    WebDownloads(WebDownloads const&) = delete;
    WebDownloads& operator=(WebDownloads const&) = delete;
    ~WebDownloads();

private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);

    WebKitWebContext* m_context;
    Application& m_application;
    Environment m_environment;
};

}
