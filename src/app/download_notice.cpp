/*
 * Posts the notice text as a toast call to the main window, found by its label.
 */
#include "app/download_notice.h"

#include "app/main_window.h"

namespace quarn {

Result<void> show_notice(Application& application, Environment const& environment, NoticeKind kind)
{
    return application.post_script(main_window_label, toast_call(notice_text(kind, environment)));
}

}
