#pragma once

// What the tests of the page scripts need beside the harness: input that XWindow does
// not offer (keys held down, modified clicks, the wheel), the Downloads folder as the
// user sees it, and a web site on a host of its own.
#include "harness/files.h"
#include "harness/session.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace e2e {

// A point in the window's client area: where a page says its element is.
struct Point {
    int x { 0 };
    int y { 0 };
};

// {"x": ..., "y": ...} as a page reports it with centerOf (pages/probe.js).
Point point_of(Json const&);

// Presses the keys of a combination in xdotool's names ("ctrl+shift+r") one after the
// other and releases them in the opposite order, as a hand does: the last key goes up
// while the modifiers are still down. (XWindow::press_keys may lift the modifiers first.)
void press_chord(
    XWindow const&, std::string_view keys, std::source_location = std::source_location::current());

// xdotool's key names ("ctrl+equal"), pressed or released on the activated window.
void key_down(XWindow const&, std::string_view keys, std::source_location = std::source_location::current());
void key_up(XWindow const&, std::string_view keys, std::source_location = std::source_location::current());

// A left click at `point`. Unlike XWindow::click, also where the pointer already is.
void click(XWindow const&, Point, std::source_location = std::source_location::current());

// A click of mouse button `button` at `point`: 8 and 9 are a mouse's back and forward
// buttons under X.
void click_button(XWindow const&, int button, Point, std::source_location = std::source_location::current());

// A left click at `point` with the modifier held ("ctrl"), as a user's Control-click.
void click_with(
    XWindow const&, std::string_view modifier, Point, std::source_location = std::source_location::current());

// Presses the left button at `from`, moves the pointer by (dx, dy) in eight steps and
// releases it.
void drag(XWindow const&, Point from, int dx, int dy, std::source_location = std::source_location::current());

// Turns the mouse wheel down by `notches` over `point`.
void wheel_down(XWindow const&, Point, int notches, std::source_location = std::source_location::current());

// The files in `folder` once every name of `names` is there; throws, listing what is
// there, when they don't all come within the timeout.
std::map<std::string, std::string> wait_for_files(std::filesystem::path const& folder,
    std::set<std::string> const& names, std::chrono::milliseconds timeout = 30s,
    std::source_location = std::source_location::current());

// Returns once the page has seen the pointer move over the window. A web view that has
// loaded its page may not have shown it yet, and drops the input it gets until then.
// The page reports "input-ready" at the first move (pages/probe.js).
void wait_until_page_takes_input(
    TestServer&, XWindow const&, std::source_location = std::source_location::current());

// The values of the next `count` reports named `name`, in the order they came.
std::vector<std::string> wait_reports(TestServer&, std::string_view name, std::size_t count,
    std::source_location = std::source_location::current());

// The texts of the program's widgets of one accessible role ("label", "menu item")
// that are showing, as a screen reader reads them over the accessibility bus. The
// program must run with RunOptions::accessible.
std::vector<std::string> accessible_texts(
    ProgramRun const&, std::string_view role, std::source_location = std::source_location::current());

// A widget as accessible_places finds it: its text, and where it is in the window's
// client area.
struct AccessiblePlace {
    std::string text;
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

// The widgets of accessible_texts, with their places.
std::vector<AccessiblePlace> accessible_places(
    ProgramRun const&, std::string_view role, std::source_location = std::source_location::current());

// An outside web site for the test's namespace: `host` names 127.0.0.1, and an HTTPS
// server with a certificate for it (from a CA of its own, trusted from now on in the
// namespace) serves the files of `folder` on `port`. Programs started afterwards see it;
// the test server's host names stay as they are.
class OutsideSite {
public:
    OutsideSite(std::string host, std::uint16_t port, std::filesystem::path folder,
        std::source_location = std::source_location::current());
    OutsideSite(OutsideSite const&) = delete;
    OutsideSite& operator=(OutsideSite const&) = delete;
    ~OutsideSite();

    std::string origin() const { return "https://" + m_host + ":" + std::to_string(m_port); }

private:
    void bind_over(
        std::filesystem::path const& file, std::filesystem::path const& target, std::source_location where);

    std::string m_host;
    std::uint16_t m_port;
    std::filesystem::path m_work;
    std::vector<std::filesystem::path> m_mounts;
    std::unique_ptr<Process> m_server;
};

}
