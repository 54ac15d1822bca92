/*
 * Drives and reads the desktop around the program under test, through the xprop, xdotool and
 * wmctrl commands and through X connections of the test's own. The property readers parse the text
 * xprop prints for one window, and wait_until polls such readings, because the window manager
 * applies moves and state changes only some time after they are asked for. FileWrites and
 * MappingChanges count only what happens after they are constructed, and each count() call adds
 * what arrived since the last one, so they must be built before the action they observe.
 */
#include "desktop_support.h"

#include "harness/failure.h"
#include "harness/process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

std::string property(XWindow const& window, char const* name, std::source_location where)
{
    // Returns the full text xprop prints for the one property; the callers below each parse what
    // follows its '='.
    return checked_output({ "xprop", "-id", window.id(), name }, 10s, where);
}

}

Geometry frame_geometry(XWindow const& window, std::source_location where)
{
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
    auto const text = property(window, "_NET_FRAME_EXTENTS", where);
    // Without '=' or with fewer than four numbers after it, the window has no frame extents, and
    // the frame can't be placed.
    auto const equals = text.find('=');
    int left = 0, right = 0, top = 0, bottom = 0;
    if (equals == std::string::npos
        || std::sscanf(text.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        throw HarnessFailure("no frame extents on window " + window.id() + ": " + text, where);
    auto geometry = window.geometry(where);
    // The client area's position minus the left and top extents gives the frame's corner: a client
    // at 101,120 with extents 1, 1, 20, 5 has its frame at 100,100. Width and height stay the
    // client area's.
    return { geometry.x - left, geometry.y - top, geometry.width, geometry.height };
}

std::set<std::string> net_wm_state(XWindow const& window, std::source_location where)
{
    auto const text = property(window, "_NET_WM_STATE", where);
    std::set<std::string> states;
    auto const equals = text.find('=');
    // Output without '=' means the property has no value, which reads as no states at all.
    if (equals == std::string::npos)
        return states;
    std::istringstream atoms(text.substr(equals + 1));
    // Each comma-separated piece is one atom: " _NET_WM_STATE_FULLSCREEN\n" becomes "FULLSCREEN"
    // once the prefix and the trailing newline and spaces are gone.
    for (std::string atom; std::getline(atoms, atom, ',');) {
        auto const start = atom.find("_NET_WM_STATE_");
        if (start == std::string::npos)
            continue;
        auto name = atom.substr(start + std::strlen("_NET_WM_STATE_"));
        while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
            name.pop_back();
        states.insert(name);
    }
    return states;
}

Shown shown(XWindow const& window, std::source_location where)
{
    auto const text = property(window, "WM_STATE", where);
    // Any text that names neither state, such as a window without WM_STATE, counts as hidden.
    if (text.find("window state: Normal") != std::string::npos)
        return Shown::Normal;
    if (text.find("window state: Iconic") != std::string::npos)
        return Shown::Minimized;
    return Shown::Hidden;
}

char const* name_of(Shown state)
{
    switch (state) {
    case Shown::Normal:
        return "normal";
    case Shown::Minimized:
        return "minimized";
    case Shown::Hidden:
        return "hidden";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

std::string active_window_id(std::source_location where)
{
    auto const result = run_command({ "xdotool", "getactivewindow" }, 10s, where);
    // Only the first line of xdotool's output is the id; a nonzero exit, as when no window has the
    // focus, gives an empty id.
    auto id = result.out.substr(0, result.out.find('\n'));
    return result.status == 0 ? id : "";
}

void wait_until(std::function<bool()> const& condition, std::string const& what,
    std::chrono::milliseconds timeout, std::source_location where)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the deadline is checked, so a condition that already holds
    // returns at once, and even a zero timeout tries it once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw HarnessFailure(what + " did not come true within " + seconds_text(timeout), where);
        std::this_thread::sleep_for(50ms);
    }
}

void move_and_resize(XWindow const& window, Geometry const& frame, std::source_location where)
{
    // The leading 0 of -e keeps the window's own gravity; the remaining four numbers are x, y,
    // width and height.
    checked_output({ "wmctrl", "-i", "-r", window.id(), "-e",
                       "0," + std::to_string(frame.x) + "," + std::to_string(frame.y) + ","
                           + std::to_string(frame.width) + "," + std::to_string(frame.height) },
        10s, where);
    Geometry seen;
    try {
        // `seen` keeps the last frame read, so a timeout reports where the window manager actually
        // put the window; if the first read throws, it still holds a default Geometry.
        wait_until([&] { return (seen = frame_geometry(window, where)) == frame; }, "the move", 10s, where);
    } catch (HarnessFailure const&) {
        throw HarnessFailure("the window manager put the frame at " + std::to_string(seen.x) + ","
                + std::to_string(seen.y) + " " + std::to_string(seen.width) + "x"
                + std::to_string(seen.height),
            where);
    }
}

void change_state(XWindow const& window, std::string const& change, std::source_location where)
{
    checked_output({ "wmctrl", "-i", "-r", window.id(), "-b", change }, 10s, where);
}

void type_keys(std::string const& keys, std::source_location where)
{
    checked_output({ "xdotool", "key", keys }, 10s, where);
}

void key_down(std::string const& keys, std::source_location where)
{
    checked_output({ "xdotool", "keydown", keys }, 10s, where);
}

void key_up(std::string const& keys, std::source_location where)
{
    checked_output({ "xdotool", "keyup", keys }, 10s, where);
}

std::filesystem::path state_file(Sandbox const& sandbox)
{
    return sandbox.config_home() / "com.quarn.corvana" / ".window-state";
}

FileWrites::FileWrites(std::filesystem::path const& folder, std::string name, std::source_location where)
    : m_name(std::move(name))
{
    // Non-blocking, so that count() can drain the queue and return as soon as it is empty instead
    // of waiting for the next event.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_MOVED_TO catches a file renamed into the folder and IN_CLOSE_WRITE one written in place
    // and closed.
    if (m_fd < 0 || inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
        throw HarnessFailure("cannot watch " + folder.string() + ": " + std::strerror(errno), where);
}

FileWrites::~FileWrites()
{
    if (m_fd >= 0)
        close(m_fd);
}

int FileWrites::count()
{
    // The buffer is aligned for inotify_event so that each event read from it can be accessed
    // where it lies.
    alignas(inotify_event) char buffer[4096];
    while (true) {
        ssize_t const length = read(m_fd, buffer, sizeof buffer);
        // With the queue empty the non-blocking read fails, and the total so far, kept across
        // calls, is returned.
        if (length <= 0)
            return m_count;
        for (ssize_t offset = 0; offset < length;) {
            auto const* event = reinterpret_cast<inotify_event const*>(buffer + offset);
            if (event->len > 0 && m_name == event->name)
                ++m_count;
            // Events vary in size: each takes the fixed header plus `len` bytes of name, so the
            // next one starts right after them.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

MappingChanges::MappingChanges(std::string const& window_id, std::source_location where)
    : m_display(XOpenDisplay(nullptr))
    , m_window(std::stoul(window_id))
{
    if (!m_display)
        throw HarnessFailure("cannot connect to the X server", where);
    // StructureNotifyMask delivers MapNotify and UnmapNotify for the window; the XSync ensures the
    // selection is in effect before the constructor returns.
    XSelectInput(m_display, m_window, StructureNotifyMask);
    XSync(m_display, False);
}

MappingChanges::~MappingChanges()
{
    XCloseDisplay(m_display);
}

int MappingChanges::count()
{
    // XSync first, so that every event the server has already produced is queued locally before
    // the queue is drained.
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if ((event.type == MapNotify && event.xmap.window == m_window)
            || (event.type == UnmapNotify && event.xunmap.window == m_window))
            ++m_count;
    }
    return m_count;
}

XConnection::XConnection(std::source_location where)
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        throw HarnessFailure("cannot connect to the X server", where);
}

XConnection::~XConnection()
{
    XCloseDisplay(m_display);
}

namespace {

// Written by the error handler during grab_key's synchronous grab: the X error code, or 0 when
// nothing was refused.
int refused_request = 0;

int note_refusal(Display*, XErrorEvent* error)
{
    refused_request = error->error_code;
    return 0;
}

}

bool XConnection::grab_key(
    std::string const& key, std::set<std::string> const& modifiers, std::source_location where)
{
    KeySym const keysym = XStringToKeysym(key.c_str());
    // A keysym that no key of the current keyboard types gives keycode 0, and so does an unknown
    // key name.
    KeyCode const keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(m_display, keysym);
    if (keycode == 0)
        throw HarnessFailure("no key types `" + key + "`", where);
    unsigned mask = 0;
    for (auto const& modifier : modifiers) {
        if (modifier == "ctrl")
            mask |= ControlMask;
        else if (modifier == "shift")
            mask |= ShiftMask;
        else if (modifier == "alt")
            mask |= Mod1Mask;
        else if (modifier == "super")
            mask |= Mod4Mask;
        else
            throw HarnessFailure("unknown modifier `" + modifier + "`", where);
    }
    // This first XSync delivers errors from earlier requests to the previous handler, so that only
    // an error of the grab itself is noted below.
    XSync(m_display, False);
    refused_request = 0;
    auto* previous = XSetErrorHandler(note_refusal);
    XGrabKey(m_display, keycode, mask, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues the request; this XSync waits for the server's answer while
    // note_refusal is still installed, so a refusal, such as a key another client already holds,
    // is recorded.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    return refused_request == 0;
}

std::string XConnection::open_window(std::source_location where)
{
    ::Window const window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 300, 200, 0, 0,
        WhitePixel(m_display, DefaultScreen(m_display)));
    XStoreName(m_display, window, "another program");
    XMapWindow(m_display, window);
    XFlush(m_display);
    std::string const id = std::to_string(window);
    // The window manager maps the window asynchronously; the id is returned only once WM_STATE
    // reads Normal, within 10 s.
    wait_until(
        [&] { return shown(XWindow(id), where) == Shown::Normal; }, "the other program's window", 10s, where);
    return id;
}

void serve_two_slow_downloads(TestServer& server)
{
    server.route("/", [](Request const&) {
        return Response::html(R"(<!doctype html><meta charset="utf-8"><script src="/report.js"></script>
<script>
pageBridge.invoke("download_file", {params: {url: "https://corvana.test/slow.bin", filename: "slow.bin"}})
  .then(() => report("download", "saved"), (error) => report("download", String(error)));
</script>
<iframe src="/slow-attachment.bin"></iframe>)");
    });
    // A megabyte in kilobyte pieces, ten a second: it would take minutes. The frame's
    // is a download of the web view's own, the bridge's one of the program's.
    auto const slow = [](Request const&) {
        // 1 MiB sent in 1024-byte pieces, 100 ms apart, makes 1024 pieces, about 102 s in all.
        return Response { .headers = { { "Content-Type", "application/octet-stream" },
                              { "Content-Disposition", "attachment; filename=attachment.bin" } },
            .body = std::string(1 << 20, 'x'),
            .chunk_size = 1024,
            .chunk_delay = 100ms };
    };
    server.route("/slow.bin", slow);
    // Both routes share one handler, so the bridge's download and the frame's attachment are
    // equally slow.
    server.route("/slow-attachment.bin", slow);
}

}
