#pragma once

#include "app/save_display.h"
#include "app/session_abilities.h"
#include "core/bridge/page_access.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the program's own code needs of the desktop shell: windows on the main
// thread, and one thread-safe way for command tasks to reach a window's page. The shell layer
// (src/platform/<toolkit>) implements these over GTK and WebKitGTK; unit tests pass fakes.
namespace quarn {

// What puts a window in full screen, which decides whether Escape takes it out again
// (see FullScreenState in app/window_keys.h).
enum class FullScreenCause {
    Opening, // the window opens so: its configuration, or as it was left
    Key, // the user's F11
    Page, // the page asks, through the bridge's setFullscreen
};

struct WindowOptions {
    std::string label;
    std::string location; // an application location: resolved against the program's own origin
    std::string title;
    std::string user_agent;
    double inner_width { 0 }; // logical pixels
    double inner_height { 0 };
    bool fullscreen { false };
    bool resizable { true };
    bool always_on_top { false };
    bool visible { false };
    std::filesystem::path profile_dir;
    std::vector<std::string> initialization_scripts; // run in this order in every document
    std::string_view icon_png; // the program's icon, for pages of its own; lives as long as the program
};

// Desktop coordinates and sizes in device pixels; logical pixels are device pixels
// divided by the scale factor of the monitor.
struct PhysicalPosition {
    std::int32_t x { 0 };
    std::int32_t y { 0 };

    bool operator==(PhysicalPosition const&) const = default;
};

struct PhysicalSize {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };

    bool operator==(PhysicalSize const&) const = default;
};

struct LogicalSize {
    double width { 0 };
    double height { 0 };
};

struct MonitorArea {
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor { 1 };
};

// A window with one web view, used on the main thread only.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;
    virtual Result<void> show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    // Brings a minimized window back to its normal state; a hidden window that was
    // minimized comes back unminimized when it is next shown.
    virtual void unminimize() = 0;
    // Raises the window and gives it the keyboard focus; a minimized window stays as it is.
    virtual void focus() = 0;
    // The same with the token that the desktop handed over for the window to come to
    // the front (see ActivationRequest), which a Wayland compositor asks for; a
    // desktop that asks for none gets what focus() does.
    virtual void focus_with_token(std::string const& /*activation_token*/) { focus(); }
    // Shown on screen or minimized; a hidden window is not visible.
    virtual bool is_visible() const = 0;
    // Destroys the window for good, at the next turn of the main loop.
    virtual void close() = 0;

    virtual bool is_maximized() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_decorated() const = 0;
    // The client area: the web view, without the frame.
    virtual PhysicalSize inner_size() const = 0;
    // The top-left corner of the outer frame that the window manager draws.
    virtual PhysicalPosition outer_position() const = 0;
    // The scale factor of the monitor the window is on; nothing while it is on none.
    virtual std::optional<double> scale_factor() const = 0;
    // Every monitor attached to the display the window is on.
    virtual std::vector<MonitorArea> monitors() const = 0;

    virtual void set_decorated(bool) = 0;
    virtual void set_inner_size(LogicalSize) = 0;
    virtual void set_outer_position(PhysicalPosition) = 0;
    virtual void maximize() = 0;
    // Enters full screen for `cause`, or leaves it, whatever put the window there.
    virtual void set_fullscreen(bool, FullScreenCause) = 0;
    // Lets the window follow the pointer, as a drag of its title bar does.
    virtual void start_dragging() = 0;

    // Who may use the page bridge: the page the window has committed.
    virtual PageAccess const& page_access() const = 0;
};

enum class WindowEvent {
    Created, // the window and its web view exist; the window is not shown yet
    // The window was placed, moved or resized, and the window manager is done with
    // it: its outer position may be new.
    Moved,
    CloseRequested, // the close button, Alt+F4, the window menu's Close
    Destroyed,
};

// Called on the main thread for every event of every window. For a close request it
// answers whether it handled the request; otherwise the shell closes the window.
using WindowEventHandler = std::function<bool(Window&, WindowEvent)>;

class Application {
public:
    virtual ~Application() = default;

    // The product name of the shell configuration.
    virtual std::string const& package_name() const = 0;
    virtual Result<Window*> create_window(WindowOptions) = 0;
    virtual Window* window(std::string_view label) = 0;

    // From any thread: hands a script to the page of the window with this label; it
    // runs later on the main loop. Fails when no such window exists.
    virtual Result<void> post_script(std::string_view label, std::string script) = 0;

    // Hands an address to the desktop's default browser (or mail or telephone
    // program), without waiting for it.
    virtual void open_in_browser(std::string const& url) = 0;

    // Where the saves show their progress and their end beyond the page's notices;
    // nothing for a shell that shows only the notices.
    virtual SaveDisplay* save_display() { return nullptr; }

    // What the desktop session lets the program do with keys and windows; known
    // once the shell has opened the display. A desktop that allows all of it (X11,
    // Windows) keeps this.
    virtual SessionAbilities session_abilities() const { return {}; }
};

}
