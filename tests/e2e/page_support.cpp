/*
 * Helpers that drive X input with xdotool, wait on the Downloads folder and on page reports, read
 * the accessibility helper's output, and set up an outside HTTPS site. Each input helper builds a
 * list of xdotool steps, usually starting with move_to, and xdotool_on runs that list as one
 * command after activating the window. The waiting helpers poll on a fixed interval until a
 * deadline and then throw HarnessFailure at the caller's source location. OutsideSite makes a
 * temporary folder, certificates, bind mounts and a server process, and its destructor undoes them
 * in reverse.
 */
#include "page_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

Point point_of(Json const& value)
{
    // static_cast truncates toward zero, so a reported x of 10.7 clicks at 10.
    return { static_cast<int>(value["x"].number()), static_cast<int>(value["y"].number()) };
}

static void xdotool_on(XWindow const& window, std::vector<std::string> steps, std::source_location where)
{
    // windowactivate --sync waits until the window is active, so every step that follows goes to
    // this window; all steps share one xdotool run with a 10 s limit.
    std::vector<std::string> argv { "xdotool", "windowactivate", "--sync", window.id() };
    argv.insert(argv.end(), steps.begin(), steps.end());
    checked_output(std::move(argv), 10s, where);
}

// Without --sync, which waits for ever when the pointer is already there. The X server
// takes the steps of one xdotool run in order, so a click still lands at the point.
static std::vector<std::string> move_to(XWindow const& window, Point point)
{
    return { "mousemove", "--window", window.id(), std::to_string(point.x), std::to_string(point.y) };
}

void click(XWindow const& window, Point point, std::source_location where)
{
    click_button(window, 1, point, where);
}

void click_button(XWindow const& window, int button, Point point, std::source_location where)
{
    auto steps = move_to(window, point);
    // The click comes after the mousemove in the same run, so it lands at the point even when the
    // pointer was already there.
    steps.insert(steps.end(), { "click", std::to_string(button) });
    xdotool_on(window, std::move(steps), where);
}

void key_down(XWindow const& window, std::string_view keys, std::source_location where)
{
    xdotool_on(window, { "keydown", std::string(keys) }, where);
}

void key_up(XWindow const& window, std::string_view keys, std::source_location where)
{
    xdotool_on(window, { "keyup", std::string(keys) }, where);
}

void press_chord(XWindow const& window, std::string_view keys, std::source_location where)
{
    std::vector<std::string> names;
    // Splits on '+': "ctrl+shift+r" gives ctrl, shift, r. An empty string or a trailing '+' yields
    // an empty name, which is passed on as it is.
    for (std::size_t start = 0; start <= keys.size();) {
        auto const end = std::min(keys.find('+', start), keys.size());
        names.emplace_back(keys.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> steps;
    for (auto const& name : names)
        steps.insert(steps.end(), { "keydown", name });
    // Releases go in reverse, r, shift, ctrl for the example, so the modifiers are still held when
    // the last key lifts.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        steps.insert(steps.end(), { "keyup", *name });
    xdotool_on(window, std::move(steps), where);
}

void click_with(XWindow const& window, std::string_view modifier, Point point, std::source_location where)
{
    auto steps = move_to(window, point);
    std::string const held(modifier);
    // The modifier goes down after the move and up after the click, all within one run, so the
    // page sees the click with the key held.
    steps.insert(steps.end(), { "keydown", held, "click", "1", "keyup", held });
    xdotool_on(window, std::move(steps), where);
}

void drag(XWindow const& window, Point from, int dx, int dy, std::source_location where)
{
    auto steps = move_to(window, from);
    // In steps, as a hand moves: the window follows only the motion that comes after
    // the window manager has taken the pointer, a moment after the press.
    steps.insert(steps.end(), { "mousedown", "1", "sleep", "0.3" });
    // Each step moves by dx / 8 in integer division. A drag of 160 by 80 moves 20 by 10 eight
    // times, which lands exactly there, but 100 moves 12 per step, 96 in all.
    for (int step = 1; step <= 8; ++step) {
        steps.insert(steps.end(),
            { "mousemove_relative", "--", std::to_string(dx / 8), std::to_string(dy / 8), "sleep", "0.1" });
    }
    steps.insert(steps.end(), { "mouseup", "1" });
    xdotool_on(window, std::move(steps), where);
}

void wheel_down(XWindow const& window, Point point, int notches, std::source_location where)
{
    auto steps = move_to(window, point);
    // Button 5 is the wheel turning down under X; the 50 ms delay spaces out the notches.
    steps.insert(steps.end(), { "click", "--repeat", std::to_string(notches), "--delay", "50", "5" });
    xdotool_on(window, std::move(steps), where);
}

std::map<std::string, std::string> wait_for_files(fs::path const& folder, std::set<std::string> const& names,
    std::chrono::milliseconds timeout, std::source_location where)
{
    // Polls every 50 ms and returns the whole folder, extra files included. An empty `names`
    // returns at once, because all_of over nothing is true.
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto files = folder_files(folder);
        if (std::all_of(names.begin(), names.end(), [&](auto const& name) { return files.contains(name); }))
            return files;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string listing;
            for (auto const& [name, bytes] : files)
                listing += "\n  " + name + " (" + std::to_string(bytes.size()) + " bytes)";
            std::string wanted;
            for (auto const& name : names)
                wanted += " " + name;
            throw HarnessFailure("the Downloads folder did not get" + wanted + " within "
                    + seconds_text(timeout)
                    + "; it holds:" + (files.empty() ? std::string(" nothing") : listing),
                where);
        }
        std::this_thread::sleep_for(50ms);
    }
}

void wait_until_page_takes_input(TestServer& server, XWindow const& window, std::source_location where)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The x alternates between 4 and 5, so each attempt is a real motion even with the pointer
        // already in place. 100 attempts with 100 ms waits gives roughly ten seconds plus
        // xdotool's time.
        xdotool_on(window, move_to(window, { 4 + attempt % 2, 200 }), where);
        try {
            server.wait_report("input-ready", 100ms, where);
            return;
        } catch (HarnessFailure const&) {
        }
    }
    throw HarnessFailure("the page saw none of 100 pointer moves over the window", where);
}

std::vector<std::string> wait_reports(
    TestServer& server, std::string_view name, std::size_t count, std::source_location where)
{
    std::vector<std::string> values;
    // Each report gets its own 30 s limit, so the whole wait can reach count × 30 s; a count of 0
    // returns an empty list.
    while (values.size() < count)
        values.push_back(server.wait_report(name, 30s, where));
    return values;
}

std::vector<std::string> accessible_texts(
    ProgramRun const& run, std::string_view role, std::source_location where)
{
    // The system's Python, which has the bindings of python3-gi (not one earlier on the PATH).
    auto const out = checked_output(
        { "/usr/bin/python3", E2E_ACCESSIBLE_TEXTS, std::to_string(run.pid()), std::string(role) }, 10s,
        where);
    std::vector<std::string> texts;
    std::istringstream lines(out);
    // Every output line is one text, in the helper's order.
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line);
    return texts;
}

std::vector<AccessiblePlace> accessible_places(
    ProgramRun const& run, std::string_view role, std::source_location where)
{
    auto const out = checked_output({ "/usr/bin/python3", E2E_ACCESSIBLE_TEXTS, std::to_string(run.pid()),
                                        std::string(role), "--places" },
        10s, where);
    std::vector<AccessiblePlace> places;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        AccessiblePlace place;
        // A line holds four integers and then the text, for example "10 20 100 30 Save" gives text
        // "Save".
        if (!(fields >> place.x >> place.y >> place.width >> place.height))
            throw HarnessFailure("an accessible place that does not read: " + line, where);
        // Drops the one character after the height, so any further leading spaces stay part of the
        // text.
        fields.get();
        std::getline(fields, place.text);
        places.push_back(std::move(place));
    }
    return places;
}

static void write_file(fs::path const& path, std::string const& text, std::source_location where)
{
    // trunc replaces an earlier file. The flush result reports both a failed open and a failed
    // write.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush())
        throw HarnessFailure("cannot write " + path.string(), where);
}

OutsideSite::OutsideSite(std::string host, std::uint16_t port, fs::path folder, std::source_location where)
    : m_host(std::move(host))
    , m_port(port)
{
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the created folder.
    auto pattern = (fs::temp_directory_path() / "corvana-e2e-site-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw HarnessFailure("cannot create a folder for the outside site", where);
    m_work = pattern;

    auto const file = [&](char const* name) { return (m_work / name).string(); };
    // A self-signed EC P-256 CA, valid for two days, with an unencrypted key (-nodes) so later
    // steps need no passphrase.
    checked_output({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                       "-nodes", "-keyout", file("ca.key"), "-out", file("ca.crt"), "-days", "2", "-subj",
                       "/CN=Corvana outside site CA", "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign" },
        30s, where);
    checked_output({ "openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", file("site.key"), "-out", file("site.csr"), "-subj", "/CN=" + m_host },
        30s, where);
    // The subjectAltName carries the host name for certificate checks, and serverAuth allows the
    // certificate for a server.
    write_file(
        m_work / "site.ext", "subjectAltName = DNS:" + m_host + "\nextendedKeyUsage = serverAuth\n", where);
    checked_output(
        { "openssl", "x509", "-req", "-in", file("site.csr"), "-CA", file("ca.crt"), "-CAkey", file("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", file("site.ext"), "-out", file("site.crt") },
        30s, where);

    // Both files are already bind mounts of the namespace (run_isolated.sh); another
    // mount on top adds the site, and goes with the namespace.
    write_file(m_work / "hosts", read_file("/etc/hosts") + "127.0.0.1 " + m_host + "\n", where);
    // bind_over records each target, which the destructor later unmounts.
    bind_over(m_work / "hosts", "/etc/hosts", where);
    fs::path const bundle = "/etc/ssl/certs/ca-certificates.crt";
    // Appends the new CA to the system bundle, so programs started after this trust the site's
    // certificate.
    write_file(m_work / "ca-certificates.crt", read_file(bundle) + read_file(m_work / "ca.crt"), where);
    bind_over(m_work / "ca-certificates.crt", bundle, where);

    // openssl's own small web server answers GET requests with the files of its folder.
    m_server = std::make_unique<Process>(
        std::vector<std::string> { "sh", "-c",
            "cd \"$1\" && exec openssl s_server -quiet -WWW -accept \"$2\" -cert \"$3\" -key \"$4\"",
            "outside-site", folder.string(), std::to_string(m_port), file("site.crt"), file("site.key") },
        std::nullopt, where);
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    // The bash /dev/tcp open succeeds, status 0, only once something accepts on the port.
    while (run_command({ "bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/\"$1\"", "probe", std::to_string(m_port) },
               10s, where)
               .status
        != 0) {
        // A server that already exited fails at once, with its stderr, instead of waiting out the
        // deadline.
        if (!m_server->running() || std::chrono::steady_clock::now() >= deadline)
            throw HarnessFailure(
                "the outside site's server did not start: " + m_server->stderr_text(), where);
        std::this_thread::sleep_for(50ms);
    }
}

OutsideSite::~OutsideSite()
{
    // The server stops first. The mounts then come off newest first, so a later mount over the
    // same target is removed before the one under it.
    m_server.reset();
    for (auto mount = m_mounts.rbegin(); mount != m_mounts.rend(); ++mount)
        umount2(mount->c_str(), MNT_DETACH);
    // The error_code overload of remove_all reports failure without throwing from the destructor.
    std::error_code ignored;
    fs::remove_all(m_work, ignored);
}

void OutsideSite::bind_over(fs::path const& file, fs::path const& target, std::source_location where)
{
    // This needs mount rights, which the namespace of run_isolated.sh gives.
    if (mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw HarnessFailure("cannot bind " + file.string() + " over " + target.string() + ": "
                + std::strerror(errno) + "; run the test through run_isolated.sh",
            where);
    // Recorded only after mount succeeded, so the destructor detaches only real mounts.
    m_mounts.push_back(target);
}

}
