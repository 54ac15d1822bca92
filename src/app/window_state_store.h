#pragma once

#include "app/platform.h"
#include "app/window_state.h"
#include "core/config/environment.h"
#include "core/result.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quarn {

// The folder of the state file: $XDG_CONFIG_HOME/<identifier> (~/.config/<identifier>);
// nothing when the configuration home can't be determined.
std::optional<std::filesystem::path> window_state_folder(Environment const&, std::string_view identifier);

// Keeps every window's record, applies it when the window is created, follows the
// window's moves and close request, and writes all records to the state file. It
// runs on the main thread; its lock keeps each load, update and save whole.
class WindowStateStore {
public:
    static constexpr std::string_view file_name = ".window-state";

    // Loads the state file of `folder`. Without a folder, or with a missing,
    // unreadable or damaged file, the store starts empty and says nothing: the next
    // save writes a good file, and keeps a damaged one as ".window-state.damaged".
    WindowStateStore(std::optional<std::filesystem::path> folder, WindowAspects);
    WindowStateStore(WindowStateStore const&) = delete;
    WindowStateStore& operator=(WindowStateStore const&) = delete;

    // The window of `label`, not created yet, opens hidden for the tray to show it:
    // the store does not show it either, and its saved record stands as it is until
    // the window has been on screen. A window that was never shown has no place or
    // size of the user's to tell, so the next start opens it as it was left before.
    void open_hidden(std::string label);

    // The shell's events of every window.
    void window_event(Window&, WindowEvent);

    // Applies the saved record to a window that was just created, before it is
    // shown, or records the new window as it is.
    void restore_window_state(Window&, WindowAspects);

    // Refreshes the records of the windows that still exist and replaces the state
    // file with all records, atomically: a save cut short leaves the earlier file.
    // Without a folder there is nothing to save, which is no failure.
    Result<void> persist_window_states(Application&, WindowAspects);

    WindowStates states() const;

private:
    // Whether the window has been on screen, if it opened hidden; with the mutex held.
    bool was_shown(Window const&);

    std::optional<std::filesystem::path> m_folder;
    WindowAspects m_aspects;
    mutable std::mutex m_mutex;
    WindowStates m_states;
    // Per label: whether the record's place was taken while the window was not
    // maximized (see record_move).
    std::map<std::string, bool, std::less<>> m_place_is_normal;
    // The labels of the windows opened hidden that have not been on screen yet.
    std::set<std::string, std::less<>> m_unshown;
    bool m_file_damaged { false };
};

}
