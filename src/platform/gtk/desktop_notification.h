#pragma once

#include "core/config/environment.h"
#include "core/result.h"
#include "core/start_failure_notice.h"

#include <chrono>

namespace quarn::shell {

// Hands a notification to the desktop's notification service
// (org.freedesktop.Notifications on the session bus) and waits at most `timeout`
// for each answer. Without a session bus or a service, nothing is shown and the
// error says why; no bus is started for it.
Result<void> send_desktop_notification(
    DesktopNotification const&, Environment const&, std::chrono::milliseconds timeout);

}
