#pragma once

#include "harness/process.h"
#include "harness/x11.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace e2e {

// One build of the program under test and the two documents it was built with.
struct TestProgram {
    std::filesystem::path executable;
    std::filesystem::path app_config;
    std::filesystem::path shell_config;
};

// A temporary folder per test, standing in for the user's account:
//   home/       HOME
//   data/       XDG_DATA_HOME
//   config/     XDG_CONFIG_HOME, whose user-dirs.dirs names downloads/ as the Downloads folder
//   cache/      XDG_CACHE_HOME
//   downloads/  the Downloads folder
// and a default browser: a desktop entry that is the default handler of http, https,
// mailto and tel addresses, and writes each address it is given to a file.
class Sandbox {
public:
    explicit Sandbox(std::source_location where = std::source_location::current());
    Sandbox(Sandbox const&) = delete;
    Sandbox& operator=(Sandbox const&) = delete;
    ~Sandbox();

    std::filesystem::path const& root() const { return m_root; }
    std::filesystem::path home() const { return m_root / "home"; }
    std::filesystem::path data_home() const { return m_root / "data"; }
    std::filesystem::path config_home() const { return m_root / "config"; }
    std::filesystem::path cache_home() const { return m_root / "cache"; }
    std::filesystem::path downloads() const { return m_root / "downloads"; }

    // The addresses the default browser was asked to open, oldest first.
    std::vector<std::string> opened_urls() const;

    // The same, once there are at least `count` of them; the browser starts apart
    // from the program that asked for it, so its addresses arrive a little later.
    std::vector<std::string> wait_opened_urls(std::size_t count, std::chrono::milliseconds timeout = 10s,
        std::source_location where = std::source_location::current()) const;

    // The web engine's variables (WEBKIT_...) of the default browser's environment, a
    // line each, over all its starts: the program's choices for its own web engine
    // must not reach other programs.
    std::string browser_webkit_environment() const;
    // The umask of each start of the default browser ("0022"): the program's private
    // one for its own files must not reach other programs.
    std::vector<std::string> browser_umasks() const;

    // The whole environment of a program started in the sandbox: its folders, the
    // display, session bus and runtime folder of the test's session, the given locale,
    // and nothing else from the test's own environment that could change how it behaves.
    std::vector<std::string> environment(
        std::string const& lang, std::source_location where = std::source_location::current()) const;

private:
    std::filesystem::path m_root;
};

// The display a program runs on: the test's X server, or the session's headless
// Wayland compositor (WAYLAND_DISPLAY) without DISPLAY, or with DISPLAY beside it, as
// in a desktop's Wayland session that offers X11 to older programs. GDK_BACKEND is
// never set: the toolkit chooses, as it does on a desktop.
enum class DisplayServer { X11, Wayland, WaylandBesideX11 };

struct RunOptions {
    std::string lang { "C.UTF-8" };
    // A Wayland run needs the compositor that Session::start starts for it; such a
    // program has no X window.
    DisplayServer display { DisplayServer::X11 };
    std::vector<std::string> arguments {}; // after the program's name
    // The program's widgets can be read over the accessibility bus, as a screen reader
    // reads them. Off by default: the accessibility bridge makes every start slower.
    bool accessible { false };
    // The program, and every process it starts, sees the devices of a GPU under
    // NVIDIA's own driver in /dev (with_nvidia_devices.sh), on a machine with none.
    bool nvidia_devices { false };
    // Variables the user set ("NAME=value"), beside the sandbox's environment.
    std::vector<std::string> environment {};
};

// One run of a test program in a sandbox. The destructor ends it with all its
// processes, the web view's included.
class ProgramRun {
public:
    ProgramRun(Sandbox const&, TestProgram const&, RunOptions const& = {},
        std::source_location where = std::source_location::current());

    pid_t pid() const { return m_process.pid(); }

    int wait_exit(std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());
    std::string stdout_text() const { return m_process.stdout_text(); }
    std::string stderr_text() const { return m_process.stderr_text(); }

    // The program's main window, once it is visible. Throws when the program ends
    // before showing one or shows none within the timeout, and for a program on Wayland.
    XWindow const& window(std::chrono::milliseconds timeout = 30s,
        std::source_location where = std::source_location::current());

    // Asks the window manager to close the main window; the program then ends by itself.
    void close(std::source_location where = std::source_location::current());

private:
    Process m_process;
    DisplayServer m_display;
    std::optional<XWindow> m_window;
};

}
