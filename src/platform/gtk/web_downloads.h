#pragma once

#include "app/platform.h"
#include "core/config/environment.h"
#include "core/result.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarn::shell {

// Takes over the downloads that the web view starts by itself (an attachment, a type
// it cannot show, a download link that the page scripts did not divert): they land
// in the Downloads folder under a free name, through a temporary file, with the same
// notices as the program's own download commands.
//
// The bridge's carrier saves a Blob the same way: it makes an object address of its own
// for the Blob and hands it over with the name the save goes under (`save_blob`); the
// web view's network process then writes the Blob's bytes to the file itself, and the
// page never reads them.
class WebDownloads {
public:
    WebDownloads(WebKitWebContext*, Application&, Environment);
    WebDownloads(WebDownloads const&) = delete;
    WebDownloads& operator=(WebDownloads const&) = delete;
    ~WebDownloads();

    // A carrier's save of the Blob at `address`: the file's name and who hears how the
    // save ended (on the main loop, exactly once).
    struct BlobSave {
        std::string filename;
        std::function<void(Result<void>)> done;
    };
    // Saves the Blob at `address`, an object address of the carrier's making in the page
    // of `view`, under the name of `save`. The web view downloads the address on the
    // program's word, not as a navigation of the page: a frame follows one navigation at
    // a time, and each new one (another save's anchor, a link) would cancel the one
    // before, which saves started together must never do to one another. The page's web
    // process tells the network process of a new address on its own connection, which
    // may come after the program's download: a download that finds nothing at the
    // address is tried again after a pause, for a few seconds (core/downloads/
    // blob_attempts.h). A name that holds a NUL fails the save.
    void save_blob(WebKitWebView* view, std::string const& address, BlobSave save);

    struct Retry;

private:
    void download_blob(WebKitWebView* view, std::string const& address, BlobSave save, unsigned attempt);
    void retry_later(WebKitWebView* view, std::string address, BlobSave save, unsigned attempt);
    static gboolean on_retry(gpointer retry);
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);

    WebKitWebContext* m_context;
    Application& m_application;
    Environment m_environment;
    // Blob saves that wait to try again (see core/downloads/blob_attempts.h).
    std::vector<std::unique_ptr<Retry>> m_retries;
};

}
