/*
 * Builds a throwaway per-test home in a fresh temporary folder and starts test programs inside it.
 * The constructor makes the folders, points Downloads at downloads/, and installs a shell script
 * as the default handler of http, https, mailto and tel. That script appends to three log files
 * under the root, which opened_urls, browser_webkit_environment and browser_umasks read back.
 * environment and the helpers in the anonymous namespace put together the argv and the full
 * environment that ProgramRun hands to Process. ProgramRun::window polls until the program under
 * X11 shows a window and keeps the first one it finds.
 */
#include "harness/sandbox.h"

#include "harness/failure.h"
#include "harness/wayland.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

static void write_file(fs::path const& path, std::string const& text, std::source_location where)
{
    // trunc replaces any earlier content. flush() also reports a stream that never opened, so a
    // missing folder throws here as well.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush())
        throw HarnessFailure("cannot write " + path.string(), where);
}

static char const* const browser_entry = "corvana-e2e-browser.desktop";

Sandbox::Sandbox(std::source_location where)
{
    auto pattern = (fs::path(g_get_tmp_dir()) / "corvana-e2e-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern in place, so m_root is read from pattern only after
    // the call.
    if (!mkdtemp(pattern.data()))
        throw HarnessFailure("cannot create a sandbox folder in " + std::string(g_get_tmp_dir()), where);
    m_root = pattern;

    for (auto const& folder :
        { home(), data_home() / "applications", config_home(), cache_home(), downloads(), m_root / "bin" })
        fs::create_directories(folder);

    write_file(
        config_home() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + downloads().string() + "\"\n", where);

    auto const opener = m_root / "bin" / "open-url";
    // Every start of the script appends, in order, its WEBKIT_ variables, one umask line and one
    // line per address. A second start therefore adds to the files and does not replace them.
    write_file(opener,
        "#!/bin/sh\n"
        "# The default browser of the sandbox: notes each address it is asked to open, and\n"
        "# first the web engine's variables of its environment and its umask.\n"
        "env | grep '^WEBKIT_' >> '"
            + (m_root / "browser-webkit-environment").string()
            + "'\n"
              "umask >> '"
            + (m_root / "browser-umask").string()
            + "'\n"
              "for url in \"$@\"; do printf '%s\\n' \"$url\" >> '"
            + (m_root / "opened-urls").string() + "'; done\n",
        where);
    // This sets exactly rwx for the owner, which makes the script executable for the Exec line
    // below.
    fs::permissions(opener, fs::perms::owner_all);

    write_file(data_home() / "applications" / browser_entry,
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Sandbox browser\n"
        "Exec="
            + opener.string()
            + " %u\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
              "x-scheme-handler/tel;\n",
        where);
    // Each scheme produces one line such as x-scheme-handler/http=corvana-e2e-browser.desktop.
    std::string defaults = "[Default Applications]\n";
    for (auto const* scheme : { "http", "https", "mailto", "tel" })
        defaults += std::string("x-scheme-handler/") + scheme + "=" + browser_entry + "\n";
    write_file(config_home() / "mimeapps.list", defaults, where);
}

Sandbox::~Sandbox()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(m_root, ignored);
}

std::vector<std::string> Sandbox::opened_urls() const
{
    std::vector<std::string> urls;
    // If the browser has never run, the file does not exist, the first getline fails, and the
    // result is empty.
    std::ifstream file(m_root / "opened-urls");
    for (std::string line; std::getline(file, line);)
        urls.push_back(line);
    return urls;
}

std::string Sandbox::browser_webkit_environment() const
{
    std::ifstream file(m_root / "browser-webkit-environment");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Sandbox::browser_umasks() const
{
    std::vector<std::string> masks;
    std::ifstream file(m_root / "browser-umask");
    for (std::string line; std::getline(file, line);)
        masks.push_back(line);
    return masks;
}

// The browser's file is polled every 50 ms. More than count addresses may come back. For example,
// with count 2 and only one address at the deadline, the message reads "got 1 of 2" and lists that
// address.
std::vector<std::string> Sandbox::wait_opened_urls(
    std::size_t count, std::chrono::milliseconds timeout, std::source_location where) const
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto urls = opened_urls();
        if (urls.size() >= count)
            return urls;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string list;
            for (auto const& url : urls)
                list += "\n  " + url;
            throw HarnessFailure("the default browser got " + std::to_string(urls.size()) + " of "
                    + std::to_string(count) + " addresses within " + seconds_text(timeout) + ":" + list,
                where);
        }
        std::this_thread::sleep_for(50ms);
    }
}

std::vector<std::string> Sandbox::environment(std::string const& lang, std::source_location where) const
{
    // PATH is fixed and not taken from the test. Programs are found only in these system folders.
    std::vector<std::string> environment {
        "HOME=" + home().string(),
        "XDG_DATA_HOME=" + data_home().string(),
        "XDG_CONFIG_HOME=" + config_home().string(),
        "XDG_CACHE_HOME=" + cache_home().string(),
        "LANG=" + lang,
        "NO_AT_BRIDGE=1",
        "PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin",
    };
    for (auto const* name : { "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR" }) {
        auto const* value = std::getenv(name);
        // An unset variable and an empty one both throw, so the child never gets DISPLAY= with no
        // value.
        if (!value || !*value)
            throw HarnessFailure(
                std::string(name) + " is not set: run the test through run_isolated.sh", where);
        environment.push_back(std::string(name) + "=" + value);
    }
    // The sanitizer settings of the test run reach the program under test too; the
    // leaks of the libraries under it are known and not its own.
    for (auto const* name : { "ASAN_OPTIONS", "UBSAN_OPTIONS" }) {
        // These are copied only when set. An empty value is still passed through.
        if (auto const* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    }
    auto const* leak_options = std::getenv("LSAN_OPTIONS");
    // The suppressions file always comes first, and the test's own options follow after a colon.
    // For example, LSAN_OPTIONS=verbosity=1 becomes
    // suppressions=…:print_suppressions=0:verbosity=1.
    environment.push_back("LSAN_OPTIONS=suppressions=" E2E_LSAN_SUPPRESSIONS ":print_suppressions=0"
        + (leak_options ? ":" + std::string(leak_options) : std::string()));
    return environment;
}

namespace {

std::vector<std::string> command_line(TestProgram const& program, RunOptions const& options)
{
    std::vector<std::string> argv;
    // The script becomes the process that is started. It receives the program and its arguments as
    // its own arguments, so the group and pid of the run belong to the script.
    if (options.nvidia_devices)
        argv.emplace_back(E2E_NVIDIA_DEVICES_SCRIPT);
    argv.push_back(program.executable.string());
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    return argv;
}

std::vector<std::string> program_environment(
    Sandbox const& sandbox, RunOptions const& options, std::source_location where)
{
    auto environment = sandbox.environment(options.lang, where);
    // Only the exact entry NO_AT_BRIDGE=1 is removed. The accessibility bridge then loads as on a
    // desktop.
    if (options.accessible)
        std::erase(environment, "NO_AT_BRIDGE=1");
    if (options.display == DisplayServer::Wayland)
        std::erase_if(environment, [](std::string const& entry) { return entry.starts_with("DISPLAY="); });
    // Wayland and WaylandBesideX11 both get WAYLAND_DISPLAY. Only Wayland loses DISPLAY, so
    // WaylandBesideX11 has both.
    if (options.display != DisplayServer::X11)
        environment.push_back("WAYLAND_DISPLAY=" + std::string(WaylandCompositor::socket));
    // The user's entries are appended after the sandbox's own and are not deduplicated. A repeated
    // NAME appears twice.
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    return environment;
}

}

// The child starts while m_process is being constructed, so the argv and environment must be
// complete by then.
ProgramRun::ProgramRun(
    Sandbox const& sandbox, TestProgram const& program, RunOptions const& options, std::source_location where)
    : m_process(command_line(program, options), program_environment(sandbox, options, where), where)
    , m_display(options.display)
{
}

int ProgramRun::wait_exit(std::chrono::milliseconds timeout, std::source_location where)
{
    return m_process.wait_exit(timeout, where);
}

XWindow const& ProgramRun::window(std::chrono::milliseconds timeout, std::source_location where)
{
    // Under WaylandBesideX11 the program could still choose X11, but only DisplayServer::X11 is
    // searched for a window.
    if (m_display != DisplayServer::X11)
        throw HarnessFailure(m_process.name() + " runs on Wayland: its window is no X window", where);
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_window) {
        // The running check comes first so that a program that has exited reports its status.
        // running() has already reaped it, so wait_exit(0s) returns that status at once.
        if (!m_process.running())
            throw HarnessFailure(m_process.name() + " ended with status "
                    + std::to_string(m_process.wait_exit(0s))
                    + " before it showed a window; its error output:\n" + stderr_text(),
                where);
        m_window = visible_window_of(pid(), where);
        if (m_window)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            throw HarnessFailure(m_process.name() + " showed no window within " + seconds_text(timeout)
                    + "; its error output:\n" + stderr_text(),
                where);
        std::this_thread::sleep_for(100ms);
    }
    // The first window found is kept, and later calls return it without polling.
    return *m_window;
}

void ProgramRun::close(std::source_location where)
{
    // A fixed 30 s wait for the window applies before the close request.
    window(30s, where).request_close(where);
}

}
