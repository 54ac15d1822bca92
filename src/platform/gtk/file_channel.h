#pragma once

#include "core/result.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>

namespace quarn::shell {

class WebWindow;

// The program's side of the web process extension's file messages for one window
// (see web_extension/file_messages.h): the page's fs.readFile and fs.writeFile with
// their bytes in a pipe and in sealed memfds instead of text. It checks, as the bridge
// does, that the window's committed page may use the bridge and that the call came from
// it; the Downloads scope, the size limit and the placement are the core's
// (core/downloads/downloads_scope.h). Files are read and written on the file tasks,
// and the answer goes back from the main loop.
class FileChannel {
public:
    struct Services {
        std::function<Result<std::filesystem::path>()> downloads_dir;
        std::function<void(std::function<void()>)> run_file_task;
    };

    FileChannel(WebWindow&, Services);
    FileChannel(FileChannel const&) = delete;
    FileChannel& operator=(FileChannel const&) = delete;
    ~FileChannel();

private:
    static gboolean on_message(WebKitWebView*, WebKitUserMessage*, gpointer self);

    WebWindow& m_window;
    Services m_services;
};

}
