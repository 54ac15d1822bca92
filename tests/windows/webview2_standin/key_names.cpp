/*
 * Maps a key message to the names a page's keyboard events carry: `code` for the key's place,
 * `key` for what it means, and `location` 1, 2 or 3 for left, right or keypad. Modifiers get their
 * side from the virtual key, the scan code or the extended flag; letters, digits, keypad digits
 * and function keys follow from ranges; the table covers the rest; and a key still without a `key`
 * takes the character the layout types for it.
 */
#include "key_names.h"

#include <array>
#include <string_view>

namespace standin {

namespace {

// An empty `key` leaves the key's name to what the layout types for it.
struct NamedKey {
    UINT virtual_key;
    std::string_view key;
    std::string_view code;
};

// Keys whose `key` is a name rather than a character, and keys whose `code` does not
// follow from the letter or digit they carry.
constexpr std::array named_keys {
    NamedKey { VK_RETURN, "Enter", "Enter" },
    NamedKey { VK_BACK, "Backspace", "Backspace" },
    NamedKey { VK_TAB, "Tab", "Tab" },
    NamedKey { VK_ESCAPE, "Escape", "Escape" },
    NamedKey { VK_SPACE, "", "Space" },
    NamedKey { VK_DELETE, "Delete", "Delete" },
    NamedKey { VK_INSERT, "Insert", "Insert" },
    NamedKey { VK_HOME, "Home", "Home" },
    NamedKey { VK_END, "End", "End" },
    NamedKey { VK_PRIOR, "PageUp", "PageUp" },
    NamedKey { VK_NEXT, "PageDown", "PageDown" },
    NamedKey { VK_LEFT, "ArrowLeft", "ArrowLeft" },
    NamedKey { VK_RIGHT, "ArrowRight", "ArrowRight" },
    NamedKey { VK_UP, "ArrowUp", "ArrowUp" },
    NamedKey { VK_DOWN, "ArrowDown", "ArrowDown" },
    NamedKey { VK_CAPITAL, "CapsLock", "CapsLock" },
    NamedKey { VK_NUMLOCK, "NumLock", "NumLock" },
    NamedKey { VK_SCROLL, "ScrollLock", "ScrollLock" },
    NamedKey { VK_PAUSE, "Pause", "Pause" },
    NamedKey { VK_SNAPSHOT, "PrintScreen", "PrintScreen" },
    NamedKey { VK_APPS, "ContextMenu", "ContextMenu" },
    NamedKey { VK_OEM_PLUS, "", "Equal" },
    NamedKey { VK_OEM_MINUS, "", "Minus" },
    NamedKey { VK_OEM_COMMA, "", "Comma" },
    NamedKey { VK_OEM_PERIOD, "", "Period" },
    NamedKey { VK_OEM_1, "", "Semicolon" },
    NamedKey { VK_OEM_2, "", "Slash" },
    NamedKey { VK_OEM_3, "", "Backquote" },
    NamedKey { VK_OEM_4, "", "BracketLeft" },
    NamedKey { VK_OEM_5, "", "Backslash" },
    NamedKey { VK_OEM_6, "", "BracketRight" },
    NamedKey { VK_OEM_7, "", "Quote" },
    NamedKey { VK_OEM_102, "", "IntlBackslash" },
    NamedKey { VK_MULTIPLY, "", "NumpadMultiply" },
    NamedKey { VK_ADD, "", "NumpadAdd" },
    NamedKey { VK_SUBTRACT, "", "NumpadSubtract" },
    NamedKey { VK_DECIMAL, "", "NumpadDecimal" },
    NamedKey { VK_DIVIDE, "", "NumpadDivide" },
};

// The character the key types with the keyboard's Shift and Caps Lock, as a page sees
// it in `key` also while Ctrl or Alt is held (Ctrl+= is "=").
std::string typed_character(UINT virtual_key, UINT scan_code, BYTE const (&keyboard)[256])
{
    // Works on a copy, so the caller's keyboard state is left as it was.
    BYTE state[256];
    std::copy(std::begin(keyboard), std::end(keyboard), std::begin(state));
    for (int modifier : { VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU })
        state[modifier] = 0;
    wchar_t buffer[8] {};
    // Flag 4: the call leaves the keyboard's dead-key state as it is.
    int const count = ToUnicodeEx(virtual_key, scan_code, state, buffer, 8, 4, GetKeyboardLayout(0));
    // A negative count is a dead key, such as an accent waiting for its letter.
    if (count < 0)
        return "Dead";
    // Nothing typed, or a control character below space, has no printable name.
    if (count == 0 || buffer[0] < 0x20)
        return "Unidentified";
    // More than one UTF-16 unit may come back, as for a surrogate pair, and all of them are kept.
    return utf8(std::wstring(buffer, static_cast<std::size_t>(count)));
}

}

// A first call measures and a second converts; a failed measure gives "".
std::string utf8(std::wstring const& text)
{
    if (text.empty())
        return {};
    int const size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

KeyNames key_names(UINT virtual_key, LPARAM lparam, BYTE const (&keyboard)[256])
{
    // Bits 16 to 23 of a key message's lParam carry the scan code and bit 24 the extended flag.
    auto const scan_code = static_cast<UINT>((lparam >> 16) & 0xFF);
    bool const extended = (lparam >> 24) & 1;
    KeyNames names;
    auto const side = [&](std::string_view name, bool right) {
        names.key = name;
        names.code = std::string(name) + (right ? "Right" : "Left");
        names.location = right ? 2 : 1;
    };
    switch (virtual_key) {
    case VK_SHIFT:
        // The right Shift has a scan code of its own rather than the extended bit.
        side("Shift", scan_code == 0x36);
        return names;
    case VK_LSHIFT:
    case VK_RSHIFT:
        side("Shift", virtual_key == VK_RSHIFT);
        return names;
    case VK_CONTROL:
        // The right Ctrl and Alt keys set the extended flag; the left ones do not.
        side("Control", extended);
        return names;
    case VK_LCONTROL:
    case VK_RCONTROL:
        side("Control", virtual_key == VK_RCONTROL);
        return names;
    case VK_MENU:
        side("Alt", extended);
        return names;
    case VK_LMENU:
    case VK_RMENU:
        side("Alt", virtual_key == VK_RMENU);
        return names;
    case VK_LWIN:
    case VK_RWIN:
        side("Meta", virtual_key == VK_RWIN);
        return names;
    default:
        break;
    }
    // 'A' is 0x41, so virtual key 0x41 gives "KeyA"; `key` stays empty and typed_character later
    // gives "a" or "A".
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        names.code = std::string("Key") + static_cast<char>(virtual_key);
    else if (virtual_key >= '0' && virtual_key <= '9')
        names.code = std::string("Digit") + static_cast<char>(virtual_key);
    else if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD9) {
        // The keypad's digits have these virtual keys only while Num Lock is on.
        names.key = std::string(1, static_cast<char>('0' + virtual_key - VK_NUMPAD0));
        // VK_NUMPAD7 gives key "7", code "Numpad7" and location 3.
        names.code = "Numpad" + names.key;
        names.location = 3;
    } else if (virtual_key >= VK_F1 && virtual_key <= VK_F24) {
        names.key = "F" + std::to_string(virtual_key - VK_F1 + 1);
        names.code = names.key;
        // Function keys return here, so neither the table nor typed_character sees them: VK_F5
        // gives "F5" for both names.
        return names;
    }
    for (NamedKey const& named : named_keys) {
        if (named.virtual_key == virtual_key) {
            names.code = named.code;
            names.key = named.key;
            // The table's rows for the keypad's operators also sit at location 3.
            if (named.code.starts_with("Numpad"))
                names.location = 3;
            break;
        }
    }
    // The keypad's Enter shares VK_RETURN with the main one and differs only by the extended flag;
    // its key stays "Enter".
    if (virtual_key == VK_RETURN && extended) {
        names.code = "NumpadEnter";
        names.location = 3;
    }
    // VK_OEM_1 on a US layout types ";", so its key is ";" and its code "Semicolon".
    if (names.key.empty())
        names.key = typed_character(virtual_key, scan_code, keyboard);
    // A virtual key in no range and no table row ends with code "Unidentified", though its key may
    // still come from the layout.
    if (names.code.empty())
        names.code = "Unidentified";
    return names;
}

}
