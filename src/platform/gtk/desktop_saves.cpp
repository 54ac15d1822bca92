/*
 * Carries each save event from any thread onto the main loop, where the overlay that `m_overlay`
 * finds at that moment shows or removes the save, and `SaveNotifications` reports how it ended.
 * Progress and waiting both go through `show()`. Saved, failed and cancelled all go through
 * `ended()`, and only the first two then notify.
 */
#include "platform/gtk/desktop_saves.h"

#include "platform/gtk/main_loop.h"
#include "platform/gtk/save_overlay.h"

namespace quarn::shell {

// The waiting label is worked out once, from the environment, before the environment moves into
// the notifications.
DesktopSaves::DesktopSaves(SaveNotifications::Identity identity, Environment environment,
    std::function<SaveOverlay*()> overlay, std::function<void()> bring_back)
    : m_waiting(save_action_labels(environment).waiting)
    , m_overlay(std::move(overlay))
    , m_notifications(std::move(identity), std::move(environment), std::move(bring_back))
{
}

void DesktopSaves::show_progress(
    SaveId id, std::string const& name, SaveProgress progress, std::function<void()> cancel)
{
    show(id, name, progress_figure(progress), std::move(cancel));
}

void DesktopSaves::show_waiting(SaveId id, std::string const& name, std::function<void()> cancel)
{
    show(id, name, m_waiting, std::move(cancel));
}

void DesktopSaves::show(SaveId id, std::string const& name, std::string figure, std::function<void()> cancel)
{
    run_on_main([this, id, name, figure = std::move(figure), cancel = std::move(cancel)]() mutable {
        // The overlay is looked up when the task runs, so a save reported while no window is there
        // is simply not shown.
        if (auto* overlay = m_overlay())
            overlay->show(id, name, figure, std::move(cancel));
    });
}

void DesktopSaves::saved(SaveId id, std::filesystem::path const& file)
{
    run_on_main([this, id, file] {
        ended(id);
        m_notifications.saved(file);
    });
}

void DesktopSaves::failed(SaveId id, std::string const& name, SaveFailure const& failure)
{
    run_on_main([this, id, name, failure] {
        ended(id);
        m_notifications.failed(name, failure);
    });
}

void DesktopSaves::cancelled(SaveId id)
{
    run_on_main([this, id] { ended(id); });
}

void DesktopSaves::ended(SaveId id)
{
    if (auto* overlay = m_overlay())
        overlay->remove(id);
}

}
