#pragma once

#include "util/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the program's own code needs of the desktop shell: windows on the main
// thread, and one thread-safe way for command tasks to reach a window's page. The shell layer
// (src/shell) implements these over GTK and WebKitGTK; unit tests pass fakes.
namespace quarn {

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
};

// A window with one web view, used on the main thread only.
class Window {
public:
    virtual ~Window() = default;

    virtual std::string const& label() const = 0;
    virtual Result<void> show() = 0;
    virtual void hide() = 0;
    virtual void minimize() = 0;
    virtual void focus() = 0;
    virtual bool is_visible() const = 0;
    // Destroys the window for good, at the next turn of the main loop.
    virtual void close() = 0;
};

enum class WindowEvent {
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
};

}
