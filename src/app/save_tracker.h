#pragma once

#include "app/save_display.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace quarn {

// One save as the desktop shows it, from the thread that runs it: its progress, paced
// (see ProgressPacer), and how it ended. Without a display it only keeps the user's
// cancel, which nothing can then set.
class SaveTracker {
public:
    // `stop`, when given, is called on the display's main loop as the user cancels, for
    // a save that can be stopped from there at once.
    SaveTracker(SaveDisplay*, std::string name, std::function<void()> stop = {});
    SaveTracker(SaveTracker const&) = delete;
    SaveTracker& operator=(SaveTracker const&) = delete;

    // The running total of bytes so far, and the size when it is known.
    void received(SaveProgress);
    // Whether the user has asked the save to stop; the save then ends with cancelled().
    bool cancel_requested() const { return m_cancel->load(std::memory_order_relaxed); }

    void saved(std::filesystem::path const& file);
    void failed(SaveFailure const&);
    void cancelled();

private:
    SaveDisplay* m_display;
    std::string m_name;
    SaveDisplay::SaveId m_id;
    ProgressPacer m_pacer;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::function<void()> m_stop;
};

}
