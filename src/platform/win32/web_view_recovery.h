#pragma once

#include "core/config/environment.h"

#include <objidl.h>

#include <WebView2.h>

#include <string>

namespace quarn::win32 {

// What brings a web view back after one of the runtime's processes failed.
enum class Recovery {
    None, // the runtime recovers by itself, or the page is still there
    Reload, // the page's process ended or hangs: the web view loads the page again
    Recreate, // the browser process ended and the web view with it: a new one
};

// As the runtime's documentation advises for each kind: a new page process comes with
// a reload, a closed web view must be made again. A frame's process, the GPU's and the
// utility processes leave the page in place.
Recovery recovery_for(COREWEBVIEW2_PROCESS_FAILED_KIND);

// The notice that tells the user, once the page is back, as the download notices do:
// in Chinese when LANG starts with "zh", English otherwise, with no quotes, backslashes
// or markup (see toast_call).
std::string recovery_notice(Environment const&);

}
