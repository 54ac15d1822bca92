#pragma once

#include "core/result.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace quarn {

// Modifier keys of a shortcut, as a set of bits.
enum class Modifier : std::uint8_t {
    Shift = 1 << 0,
    Control = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
};

// Keys that have a name rather than one character.
enum class NamedKey : std::uint8_t {
    Space,
    Enter,
    Tab,
    Escape,
    Backspace,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    Plus,
    CapsLock,
    NumLock,
    ScrollLock,
    PrintScreen,
    Pause,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    NumAdd,
    NumSubtract,
    NumMultiply,
    NumDivide,
    NumDecimal,
    VolumeUp,
    VolumeDown,
    VolumeMute,
    MediaPlayPause,
    MediaStop,
    MediaNext,
    MediaPrevious,
};

// The key of a shortcut: one character key (an upper-case letter, a digit or one of
// ` [ ] , = - . ' \ ; /), or a named key.
using ShortcutKey = std::variant<char, NamedKey>;

struct Accelerator {
    std::uint8_t modifiers { 0 }; // bits of Modifier
    ShortcutKey key;

    bool has(Modifier modifier) const { return modifiers & static_cast<std::uint8_t>(modifier); }
    bool operator==(Accelerator const&) const = default;
};

// Reads a shortcut text such as "Ctrl+Shift+P", "alt + space" or "CmdOrCtrl+F12":
// pieces split at "+", white space around each piece dropped, case ignored;
// modifiers first (repeats allowed), then exactly one key, and nothing after it.
// The error says which piece is wrong and why.
Result<Accelerator> parse_accelerator(std::string_view text);

}
