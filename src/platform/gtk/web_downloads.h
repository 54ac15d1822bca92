#pragma once

#include "app/platform.h"
#include "core/config/environment.h"
#include "core/result.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quarn::shell {

// Takes over the downloads that the web view starts by itself (an attachment, a type
// it cannot show, a download link that the page scripts did not divert): they land
// in the Downloads folder under a free name, through a temporary file, with the same
// notices as the program's own download commands.
//
// The bridge's carrier saves a Blob the same way: it makes an object address of its own
// for the Blob, tells the program which name the save goes under (`expect`) and clicks
// a download anchor for that address. The web view's network process then writes the
// Blob's bytes to the file itself, and the page never reads them.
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
    // Notes that `view` is about to download `address`, a carrier's own object address:
    // saved under the name of `save`, or, when the save was refused (no save), dropped
    // without a word. The carrier clicks its anchor right after sending its message, and
    // the web process sends the message and the click's navigation in that order, so
    // the note is always there before the download starts. A save whose download has
    // not started within a minute fails, and so does one whose name holds a NUL.
    void expect(WebKitWebView* view, std::string address, std::optional<BlobSave> save);

    struct Expected;

private:
    static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer self);

    WebKitWebContext* m_context;
    Application& m_application;
    Environment m_environment;
    std::map<std::string, std::unique_ptr<Expected>, std::less<>> m_expected;
};

}
