#pragma once

#include "app/desktop.h"
#include "core/config/environment.h"
#include "core/config/shell_config.h"
#include "core/program_documents.h"
#include "core/result.h"

#include <memory>
#include <span>

namespace quarn::win32 {

// The shell over Win32 windows and WebView2. Its first step loads WebView2Loader.dll
// from the executable's own folder and asks it for the installed runtime, so that a
// missing loader or runtime is an error the user can act on rather than a loader
// error box; nothing of WebView2 is linked at load time. It then makes the calling
// thread the UI thread: COM in a single-threaded apartment, as WebView2 asks, and the
// message loop that the windows and the posted replies run on. The assets stay where
// they are for the shell's lifetime. Call it on the thread that runs the shell.
Result<std::unique_ptr<Shell>> open_webview2_shell(ShellConfig, std::span<Asset const> assets, Environment);

}
