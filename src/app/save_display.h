#pragma once

#include "core/downloads/save_report.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quarn {

// What the desktop shows of the program's saves besides the page's notices: a running
// save's progress in the window, or that it waits for its turn, and a notification when
// a save ends. A shell that has one implements it; every call may come from any
// thread, and the display takes it to its main loop itself.
class SaveDisplay {
public:
    using SaveId = std::uint64_t;

    virtual ~SaveDisplay() = default;

    // A save that runs long enough to show how far it has come. `cancel` asks the save
    // to stop; the display calls it on its main loop, never after the save has ended.
    virtual void show_progress(SaveId, std::string const& name, SaveProgress, std::function<void()> cancel)
        = 0;
    // A save that has waited as long for its turn among the running transfers; its
    // progress follows once it runs. `cancel` as with show_progress.
    virtual void show_waiting(SaveId, std::string const& name, std::function<void()> cancel) = 0;
    // The save has ended under `file`, in the Downloads folder.
    virtual void saved(SaveId, std::filesystem::path const& file) = 0;
    virtual void failed(SaveId, std::string const& name, SaveFailure const&) = 0;
    // The user stopped the save: nothing more is shown of it.
    virtual void cancelled(SaveId) = 0;
};

}
