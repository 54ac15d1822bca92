/*
 * Reports one save to an optional SaveDisplay under an id unique within the process, pacing both
 * the waiting notice and progress through one ProgressPacer. The cancel action handed to the
 * display shares the tracker's stop state and then calls the optional stop. After wait_for_turn
 * and received, one of saved, failed or cancelled reports the end.
 */
#include "app/save_tracker.h"

#include <atomic>

namespace quarn {

namespace {

SaveDisplay::SaveId next_save_id()
{
    static std::atomic<SaveDisplay::SaveId> last { 0 };
    // Pre-increment on an atomic counter: ids start at 1, and no two trackers get the same one,
    // whichever thread constructs them.
    return ++last;
}

}

SaveTracker::SaveTracker(SaveDisplay* display, std::string name, std::function<void()> stop)
    : m_display(display)
    , m_name(std::move(name))
    , m_id(next_save_id())
    , m_pacer(ProgressPacer::Clock::now())
    , m_stop(std::move(stop))
{
}

std::function<void()> SaveTracker::cancel_action() const
{
    // Copies of a std::stop_source share its stop state, so the action still reaches
    // cancel_requested() on this tracker when the display calls the copy it kept.
    return [cancel = m_cancel, stop = m_stop]() mutable {
        cancel.request_stop();
        if (stop)
            stop();
    };
}

std::optional<TransferGate::Slot> SaveTracker::wait_for_turn(TransferGate& gate)
{
    TransferGate::Wait wait { m_cancel.get_token(), m_pacer.next_due(), {} };
    if (m_display) {
        wait.long_wait = [this] {
            if (m_pacer.due(ProgressPacer::Clock::now()))
                m_display->show_waiting(m_id, m_name, cancel_action());
        };
    }
    auto slot = gate.enter(wait);
    // A cancel that came as the place came: the save does not start.
    if (cancel_requested())
        return std::nullopt;
    return slot;
}

void SaveTracker::received(SaveProgress progress)
{
    if (!m_display || !m_pacer.due(ProgressPacer::Clock::now()))
        return;
    m_display->show_progress(m_id, m_name, progress, cancel_action());
}

void SaveTracker::saved(std::filesystem::path const& file)
{
    if (m_display)
        m_display->saved(m_id, file);
}

void SaveTracker::failed(SaveFailure const& failure)
{
    if (m_display)
        m_display->failed(m_id, m_name, failure);
}

void SaveTracker::cancelled()
{
    if (m_display)
        m_display->cancelled(m_id);
}

}
