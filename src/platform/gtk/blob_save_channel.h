#pragma once

#include <webkit2/webkit2.h>

namespace quarn::shell {

class WebDownloads;
class WebWindow;

// The program's side of the carrier's Blob saves for one window (see
// bridge_carrier.js): a binary save whose bytes are a Blob never passes the Blob's
// bytes through a script. The carrier makes an object address for the Blob and sends
// it with the call's arguments in a message of its own world; the program has the web
// view download that address into the file (WebDownloads). The call is checked as the
// bridge checks a binary save: the window's committed page may use the bridge, and the
// arguments are read as the command reads them; a refused call saves nothing. The
// reply tells how the save ended.
class BlobSaveChannel {
public:
    BlobSaveChannel(WebWindow&, WebKitUserContentManager*, WebDownloads&);
    BlobSaveChannel(BlobSaveChannel const&) = delete;
    BlobSaveChannel& operator=(BlobSaveChannel const&) = delete;
    ~BlobSaveChannel();

private:
    static gboolean on_message(
        WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    WebWindow& m_window;
    WebKitUserContentManager* m_manager;
    WebDownloads& m_downloads;
};

}
