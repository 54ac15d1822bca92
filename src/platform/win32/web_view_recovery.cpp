/*
 * Chooses how a web view comes back after one of the runtime's processes fails, and the notice
 * shown once the page is back, in Chinese or English after the environment.
 */
#include "platform/win32/web_view_recovery.h"

#include "core/downloads/notices.h"

namespace quarn::win32 {

Recovery recovery_for(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
        return Recovery::Recreate;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
        return Recovery::Reload;
    // Any other kind, unknown ones included, asks for nothing.
    default:
        return Recovery::None;
    }
}

std::string recovery_notice(Environment const& environment)
{
    return wants_chinese(environment) ? "页面意外停止，已重新加载~"
                                      : "The page stopped unexpectedly and was loaded again~";
}

}
