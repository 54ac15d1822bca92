#pragma once

#include "app/desktop.h"
#include "core/config/environment.h"
#include "core/config/shell_config.h"
#include "core/program_documents.h"
#include "core/result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <span>

namespace quarn::win32 {

// How long the end of the process waits for the web view to close: a second at most,
// as Quit ends at once.
inline constexpr std::chrono::milliseconds web_view_close_limit { 1000 };

// The shell, with what the end of the process needs of it.
class WebViewShell : public Shell {
public:
    // Closes every web view and waits, running the thread's messages, until the
    // runtime's browser process has ended and the profile's writes (cookies, local
    // storage) are on disk, or `limit` has passed. The windows stay. Call it on the UI
    // thread; elsewhere it does nothing.
    virtual void close_web_views(std::chrono::milliseconds limit) = 0;
};

// The shell over Win32 windows and WebView2. Its first step loads WebView2Loader.dll
// from the executable's own folder and asks it for the installed runtime, so that a
// missing loader or runtime is an error the user can act on rather than a loader
// error box; nothing of WebView2 is linked at load time. It then makes the calling
// thread the UI thread: COM in a single-threaded apartment, as WebView2 asks, and the
// message loop that the windows and the posted replies run on. The assets stay where
// they are for the shell's lifetime. Call it on the thread that runs the shell.
//
// `on_gone` runs when the shell goes.
Result<std::unique_ptr<WebViewShell>> open_webview2_shell(
    ShellConfig, std::span<Asset const> assets, Environment, std::function<void()> on_gone);

}
