#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace e2e {

struct Geometry {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };

    bool operator==(Geometry const&) const = default;
};

// A top-level window on the test's X server, driven through xdotool, xwininfo and
// wmctrl: what a user sees and does, not what the program says about itself.
class XWindow {
public:
    explicit XWindow(std::string id)
        : m_id(std::move(id))
    {
    }

    std::string const& id() const { return m_id; }

    std::string title(std::source_location where = std::source_location::current()) const;

    // Position on the screen and size of the client area (the window without the
    // frame that the window manager draws around it).
    Geometry geometry(std::source_location where = std::source_location::current()) const;

    // Activates the window, then types a key combination in xdotool's syntax ("ctrl+r").
    void press_keys(
        std::string_view keys, std::source_location where = std::source_location::current()) const;

    // Moves the pointer to a point of the client area and clicks the left button.
    void click(int x, int y, std::source_location where = std::source_location::current()) const;

    // Asks the window manager to close the window, as its close button does.
    void request_close(std::source_location where = std::source_location::current()) const;

private:
    std::string m_id;
};

// The first visible top-level window of the process `pid`, if it has one now.
std::optional<XWindow> visible_window_of(
    pid_t pid, std::source_location where = std::source_location::current());

}
