#pragma once

#include "app/save_display.h"
#include "core/config/environment.h"
#include "platform/gtk/desktop_notification.h"

#include <functional>

namespace quarn::shell {

class SaveOverlay;

// The saves as the GTK desktop shows them: a running save's progress, or that it
// waits for its turn, in the main window's overlay, and a notification when it ends. Calls come from any
// thread and are taken to the main loop in the order they came.
class DesktopSaves final : public SaveDisplay {
public:
    // `overlay` finds the main window's overlay, when the window is there;
    // `bring_back` shows the main window, for a click on a notification.
    DesktopSaves(SaveNotifications::Identity, Environment, std::function<SaveOverlay*()> overlay,
        std::function<void()> bring_back);

    void show_progress(SaveId, std::string const& name, SaveProgress, std::function<void()> cancel) override;
    void show_waiting(SaveId, std::string const& name, std::function<void()> cancel) override;
    void saved(SaveId, std::filesystem::path const& file) override;
    void failed(SaveId, std::string const& name, SaveFailure const&) override;
    void cancelled(SaveId) override;

private:
    void ended(SaveId);
    void show(SaveId, std::string const& name, std::string figure, std::function<void()> cancel);

    std::string m_waiting;
    std::function<SaveOverlay*()> m_overlay;
    SaveNotifications m_notifications;
};

}
