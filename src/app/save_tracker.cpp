#include "app/save_tracker.h"

namespace quarn {

namespace {

SaveDisplay::SaveId next_save_id()
{
    static std::atomic<SaveDisplay::SaveId> last { 0 };
    return ++last;
}

}

SaveTracker::SaveTracker(SaveDisplay* display, std::string name, std::function<void()> stop)
    : m_display(display)
    , m_name(std::move(name))
    , m_id(next_save_id())
    , m_pacer(ProgressPacer::Clock::now())
    , m_cancel(std::make_shared<std::atomic<bool>>(false))
    , m_stop(std::move(stop))
{
}

void SaveTracker::received(SaveProgress progress)
{
    if (!m_display || !m_pacer.due(ProgressPacer::Clock::now()))
        return;
    m_display->show_progress(m_id, m_name, progress, [cancel = m_cancel, stop = m_stop] {
        cancel->store(true, std::memory_order_relaxed);
        if (stop)
            stop();
    });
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
