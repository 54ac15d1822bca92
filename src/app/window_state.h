#pragma once

#include "app/platform.h"
#include "core/result.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What the window-state store records of a window, how a saved record is applied to
// a new window and refreshed from a live one, and how the records are written down.
// All of it works on the Window interface, so it runs without a screen.
namespace quarn {

enum class WindowAspect : std::uint8_t {
    Size = 1 << 0,
    Position = 1 << 1,
    Maximized = 1 << 2,
    Visible = 1 << 3,
    Decorations = 1 << 4,
    FullScreen = 1 << 5,
};

class WindowAspects {
public:
    constexpr WindowAspects() = default;
    constexpr WindowAspects(std::initializer_list<WindowAspect> aspects)
    {
        for (auto aspect : aspects)
            m_bits |= static_cast<std::uint8_t>(aspect);
    }
    static constexpr WindowAspects all()
    {
        return { WindowAspect::Size, WindowAspect::Position, WindowAspect::Maximized, WindowAspect::Visible,
            WindowAspect::Decorations, WindowAspect::FullScreen };
    }
    constexpr bool has(WindowAspect aspect) const { return m_bits & static_cast<std::uint8_t>(aspect); }
    constexpr WindowAspects without(WindowAspect aspect) const
    {
        WindowAspects rest = *this;
        rest.m_bits &= static_cast<std::uint8_t>(~static_cast<std::uint8_t>(aspect));
        return rest;
    }

private:
    std::uint8_t m_bits { 0 };
};

// What the store keeps of a window in this session: everything, except the position
// where the compositor places windows. There the position the toolkit reports is
// none the user chose, and the record keeps the one an earlier session saved.
WindowAspects saved_window_aspects(SessionAbilities);

// The record of one window. A default-constructed record means "nothing known":
// restoring it leaves the window at its configured size and the system's placement.
struct WindowSnapshot {
    double width { 0 }; // client area, logical pixels
    double height { 0 };
    std::int32_t x { 0 }; // outer frame, physical pixels
    std::int32_t y { 0 };
    std::int32_t previous_x { 0 }; // x and y before the latest move
    std::int32_t previous_y { 0 };
    bool maximized { false };
    bool visible { true };
    bool decorated { true };
    bool full_screen { false };

    bool operator==(WindowSnapshot const&) const = default;
};

// Records by window label.
using WindowStates = std::map<std::string, WindowSnapshot, std::less<>>;

// Whether a corner of the saved frame lies on the monitor. The frame starts at
// (x, y); its size is the saved logical size, rounded to whole pixels, times the
// monitor's scale factor, rounded again.
bool saved_frame_on(WindowSnapshot const&, MonitorArea const&);

// Where a saved window goes: its position before it was maximized when it was
// maximized, else its position; nothing when its frame is on no attached monitor.
std::optional<PhysicalPosition> restored_position(
    WindowSnapshot const&, std::span<MonitorArea const> monitors);

// A record of the window as it is now, for a window that has none yet; without the
// position aspect, the record's position stays at 0, 0.
WindowSnapshot snapshot_of(Window const&, WindowAspects);

// Applies a saved, non-default record to a new window, aspect by aspect, and tells
// whether the window should be shown.
bool apply_window_snapshot(Window&, WindowSnapshot const&, WindowAspects);

// Brings a record up to date with the live window. Size and position are kept
// while the window is maximized, so that the record holds the size and place the
// window returns to; `previous_x` and `previous_y` are left to the move listener.
void refresh_window_snapshot(Window const&, WindowSnapshot&, WindowAspects);

// The move listener's step. `previous_x` and `previous_y` keep the window's last
// place in its normal state: the window manager maximizes in several steps, each a
// move, and only the first of them (from a normal place) moves that place into
// `previous`; the later ones move `x` and `y` only. A move to where the record
// already has the window is no move. `place_is_normal` says whether the record's `x`
// and `y` were taken while the window was not maximized; the listener keeps it
// between moves, starting from whether the record was saved maximized.
void record_move(WindowSnapshot&, PhysicalPosition, bool maximized, bool& place_is_normal);

// The state file's text: a small JSON document with a format name and a version,
// one record per label. Decoding refuses anything else, whole: a damaged or foreign
// file counts as no file.
std::string encode_window_states(WindowStates const&);
Result<WindowStates> decode_window_states(std::string_view text);

}
