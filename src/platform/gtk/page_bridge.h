#pragma once

#include "app/command_dispatcher.h"
#include "core/bridge/read_store.h"
#include "core/config/shell_config.h"
#include "core/task_runtime.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::shell {

class WebWindow;

// What the bridge needs from the rest of the shell besides its own window.
struct BridgeServices {
    ShellConfig const* config { nullptr };
    std::function<void(Invocation)> invoke;
    std::function<Result<std::filesystem::path>()> downloads_dir;
    // The bytes that the page uploaded under a token for a binary save; once.
    std::function<Result<std::vector<std::uint8_t>>(std::string_view token)> claim_upload;
};

// The native side of `pageBridge` for one window: installs the page script and the
// carrier, takes each request from the carrier, checks that the page may use the
// bridge at all, parses the request strictly and answers it.
class PageBridge {
public:
    PageBridge(WebWindow&, WebKitUserContentManager*, BridgeServices);
    PageBridge(PageBridge const&) = delete;
    PageBridge& operator=(PageBridge const&) = delete;
    ~PageBridge();

    // Whether the page now committed in the window may use the bridge.
    Result<void> check_access() const;

private:
    static gboolean on_message(
        WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
    void handle(JSCValue*, WebKitScriptMessageReply*);

    WebWindow& m_window;
    WebKitUserContentManager* m_manager;
    BridgeServices m_services;
    // Files read for the page until the carrier has taken them; on the main loop.
    std::shared_ptr<ReadStore> m_reads;
    // Reads and writes of the page's files run here, off the main loop; last, so that
    // it waits for them before anything else of the bridge goes.
    TaskRuntime m_files;
};

}
