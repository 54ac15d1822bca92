#pragma once

// What the desktop session lets a program do, where sessions differ. An X11 session
// and Windows let a program do all of it; a Wayland compositor keeps the keyboard,
// the way back from minimized and the place of each window to itself. The shell
// finds out which session it runs in; the program's behaviour follows from this.
namespace quarn {

struct SessionAbilities {
    // A key combination can be taken for the whole desktop. Without it no shortcut
    // can be had at all, which says nothing about the combination itself.
    bool global_shortcuts { true };
    // The program can bring its own minimized window back.
    bool unminimize { true };
    // The program places its windows and learns where they are; where the
    // compositor places them, a position the toolkit reports means nothing.
    bool places_windows { true };

    bool operator==(SessionAbilities const&) const = default;
};

// What a Wayland compositor gives a client: none of the three.
inline constexpr SessionAbilities compositor_session { false, false, false };

}
