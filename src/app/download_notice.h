#pragma once

#include "app/platform.h"
#include "core/config/environment.h"
#include "core/downloads/notices.h"
#include "core/result.h"

namespace quarn {

// Shows a download's notice as a toast in the main window, in the user's language,
// whichever window the download came from. The script is only handed to the shell:
// the result says whether the shell took it, not whether the page showed it.
Result<void> show_notice(Application&, Environment const&, NoticeKind);

}
