/*
 * Drives one X window by its id, reading the result of each step from the standard output of
 * xdotool, xwininfo or wmctrl. Each of these methods goes through checked_output with a 10 s
 * limit. visible_window_of uses run_command instead, because xdotool's "nothing found" exit status
 * of 1 is an expected answer there and not a failure.
 */
#include "harness/x11.h"

#include "harness/failure.h"
#include "harness/process.h"

#include <sstream>

namespace e2e {

std::string XWindow::title(std::source_location where) const
{
    // Only one trailing newline is removed, so a title's own spaces are kept.
    auto name = checked_output({ "xdotool", "getwindowname", m_id }, 10s, where);
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

Geometry XWindow::geometry(std::source_location where) const
{
    auto const text = checked_output({ "xwininfo", "-id", m_id }, 10s, where);
    Geometry geometry;
    // Counts label matches: exactly 4 are required, so a missing label, or a label seen twice,
    // fails rather than leaving a zero.
    int found = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        auto const read = [&](std::string_view label, int& value) {
            auto const at = line.find(label);
            if (at == std::string::npos)
                return;
            // stoi skips the spaces after the label: "  Width: 640" gives 640.
            value = std::stoi(line.substr(at + label.size()));
            ++found;
        };
        read("Absolute upper-left X:", geometry.x);
        read("Absolute upper-left Y:", geometry.y);
        read("Width:", geometry.width);
        read("Height:", geometry.height);
    }
    if (found != 4)
        throw HarnessFailure(
            "cannot read the geometry of window " + m_id + " from xwininfo:\n" + text, where);
    return geometry;
}

void XWindow::press_keys(std::string_view keys, std::source_location where) const
{
    // --sync waits until the window is active, so the keys reach it. --clearmodifiers keeps
    // modifiers held elsewhere from joining the combination.
    checked_output(
        { "xdotool", "windowactivate", "--sync", m_id, "key", "--clearmodifiers", std::string(keys) }, 10s,
        where);
}

void XWindow::click(int x, int y, std::source_location where) const
{
    // --window makes x and y relative to the window, and button 1 is the left button.
    checked_output({ "xdotool", "mousemove", "--sync", "--window", m_id, std::to_string(x), std::to_string(y),
                       "click", "1" },
        10s, where);
}

void XWindow::request_close(std::source_location where) const
{
    // -i makes wmctrl take m_id as a numeric window id instead of a title.
    checked_output({ "wmctrl", "-i", "-c", m_id }, 10s, where);
}

std::optional<XWindow> visible_window_of(pid_t pid, std::source_location where)
{
    auto const result
        = run_command({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid) }, 10s, where);
    // xdotool exits with 1 while nothing matches.
    if (result.status == 0 && !result.out.empty())
        return XWindow(result.out.substr(0, result.out.find('\n')));
    // Status 1 means no match and gives nullopt; only higher statuses are failures.
    if (result.status > 1)
        throw HarnessFailure("xdotool search failed: " + result.err, where);
    return std::nullopt;
}

}
