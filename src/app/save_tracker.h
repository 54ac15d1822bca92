#pragma once

#include "app/save_display.h"
#include "core/task_runtime.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace quarn {

// One save as the desktop shows it, from the thread that runs it: whether it waits for
// its turn, its progress, paced (see ProgressPacer), and how it ended. Without a
// display it only keeps the user's cancel, which nothing can then set.
class SaveTracker {
public:
    // `stop`, when given, is called on the display's main loop as the user cancels, for
    // a save that can be stopped from there at once.
    SaveTracker(SaveDisplay*, std::string name, std::function<void()> stop = {});
    SaveTracker(SaveTracker const&) = delete;
    SaveTracker& operator=(SaveTracker const&) = delete;

    // Waits for a place among the running transfers. A save still waiting when it would
    // show its progress shows that it waits, with Cancel, which ends the wait. Nothing
    // when the gate turns it away or the user cancelled.
    std::optional<TransferGate::Slot> wait_for_turn(TransferGate&);
    // The running total of bytes so far, and the size when it is known.
    void received(SaveProgress);
    // Whether the user has asked the save to stop; the save then ends with cancelled().
    bool cancel_requested() const { return m_cancel.stop_requested(); }

    void saved(std::filesystem::path const& file);
    void failed(SaveFailure const&);
    void cancelled();

private:
    std::function<void()> cancel_action() const;

    SaveDisplay* m_display;
    std::string m_name;
    SaveDisplay::SaveId m_id;
    ProgressPacer m_pacer;
    std::stop_source m_cancel;
    std::function<void()> m_stop;
};

}
