#pragma once

#include <windows.h>

#include <string>

namespace standin {

// What a page's KeyboardEvent says of a key, for Input.dispatchKeyEvent: `key` (the
// character it types with Shift and the layout, Ctrl and Alt left out, or its name),
// `code` (the physical key, as on a US keyboard) and `location` (0 standard, 1 left,
// 2 right, 3 numeric keypad).
struct KeyNames {
    std::string key;
    std::string code;
    int location { 0 };
};

// The names of the key of a WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
// message: its virtual key, its LPARAM (scan code, extended bit) and the keyboard
// state when it was sent (GetKeyboardState).
KeyNames key_names(UINT virtual_key, LPARAM lparam, BYTE const (&keyboard)[256]);

// The text of a UTF-16 code unit sequence, as UTF-8.
std::string utf8(std::wstring const& text);

}
