#include "platform/win32/webview2_shell.h"

#include "platform/win32/webview2_loader.h"

namespace quarn::win32 {

Result<std::unique_ptr<Shell>> open_webview2_shell(
    ShellConfig config, std::span<Asset const> assets, Environment environment)
{
    auto folder = QUARN_TRY(executable_folder());
    auto loader = QUARN_TRY(WebView2Loader::load(folder, config.product_name));
    (void)assets;
    (void)environment;
    return fail("the WebView2 window of " + config.product_name + " is not built yet (runtime "
        + loader.runtime_version() + " found)");
}

}
