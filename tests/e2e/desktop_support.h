#pragma once

// What the desktop-integration tests need beyond the harness: the window as the
// window manager sees it (frame, states, focus), the window-state file, key
// combinations held by another X client, and a window of another program.
#include "harness/session.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <string_view>

struct _XDisplay;

namespace e2e {

// The outer frame of a window: the client area with the frame the window manager
// draws around it.
Geometry frame_geometry(XWindow const&, std::source_location where = std::source_location::current());

// Atoms of _NET_WM_STATE without their prefix: "MAXIMIZED_VERT", "FULLSCREEN", "HIDDEN" ...
std::set<std::string> net_wm_state(
    XWindow const&, std::source_location where = std::source_location::current());

// How the window manager shows the window.
enum class Shown {
    Normal, // mapped and on screen
    Minimized, // iconic: in the task list, not on screen
    Hidden, // withdrawn: neither on screen nor in the task list
};
Shown shown(XWindow const&, std::source_location where = std::source_location::current());
char const* name_of(Shown);

// The window that has the keyboard focus, as xdotool names windows.
std::string active_window_id(std::source_location where = std::source_location::current());

// Asks the window manager to move the frame to (x, y) and make the client area
// width x height, and waits until it has.
void move_and_resize(
    XWindow const&, Geometry const& frame, std::source_location where = std::source_location::current());

// wmctrl -b: "add,maximized_vert,maximized_horz", "remove,fullscreen" ...
void change_state(
    XWindow const&, std::string const& change, std::source_location where = std::source_location::current());

// Polls `condition` every 50 ms; throws with `what` when it does not hold within the timeout.
void wait_until(std::function<bool()> const& condition, std::string const& what,
    std::chrono::milliseconds timeout = 10s, std::source_location where = std::source_location::current());

// Key input from xdotool to whichever window has the focus, like a user's.
void type_keys(std::string const& keys, std::source_location where = std::source_location::current());
void key_down(std::string const& keys, std::source_location where = std::source_location::current());
void key_up(std::string const& keys, std::source_location where = std::source_location::current());

// Serves a start page that begins two downloads that would take minutes: one of the
// program's (download_file of /slow.bin, reported as "download") and one of the web
// view's own (an attachment in a frame, /slow-attachment.bin).
void serve_two_slow_downloads(TestServer&);

// The state file of the test programs in the sandbox.
std::filesystem::path state_file(Sandbox const&);

// Counts how often a file appears under its name in a folder by a rename or a
// creation, which is how a file is written; the folder must exist.
class FileWrites {
public:
    FileWrites(std::filesystem::path const& folder, std::string name,
        std::source_location where = std::source_location::current());
    FileWrites(FileWrites const&) = delete;
    FileWrites& operator=(FileWrites const&) = delete;
    ~FileWrites();

    int count();

private:
    int m_fd { -1 };
    std::string m_name;
    int m_count { 0 };
};

// Counts the times a window is mapped or unmapped (shown or hidden) from
// construction on, on an X connection of its own.
class MappingChanges {
public:
    explicit MappingChanges(
        std::string const& window_id, std::source_location where = std::source_location::current());
    MappingChanges(MappingChanges const&) = delete;
    MappingChanges& operator=(MappingChanges const&) = delete;
    ~MappingChanges();

    int count();

private:
    _XDisplay* m_display;
    unsigned long m_window;
    int m_count { 0 };
};

// A connection of the test's own to the X server.
class XConnection {
public:
    explicit XConnection(std::source_location where = std::source_location::current());
    XConnection(XConnection const&) = delete;
    XConnection& operator=(XConnection const&) = delete;
    ~XConnection();

    // Grabs the key that types `key` (an X keysym name such as "p") with the
    // modifiers ("ctrl", "shift", "alt", "super") on the root window, as a program
    // with a global shortcut does. Tells whether the server granted it; the grab
    // lasts as long as the connection.
    bool grab_key(std::string const& key, std::set<std::string> const& modifiers,
        std::source_location where = std::source_location::current());

    // Maps a plain top-level window, as another program would, and returns its id
    // once the window manager shows it.
    std::string open_window(std::source_location where = std::source_location::current());

private:
    _XDisplay* m_display;
};

}
