#include "platform/win32/web_view_keys.h"

namespace quarn::win32 {

bool page_owns_key(KeyDown const& press)
{
    // Ctrl with Alt is AltGr on many layouts: a character, no shortcut.
    if (!press.control || press.alt)
        return false;
    switch (press.key) {
    // "=" and, shifted, "+" on the main keys; the keypad's "+" and "-" and the arrows
    // are the same keys shifted or not.
    case VK_OEM_PLUS:
    case VK_ADD:
    case VK_SUBTRACT:
    case VK_UP:
    case VK_DOWN:
        return true;
    // Shifted, these give "_", ")", "R", "{" and "}", none of which the page takes.
    case VK_OEM_MINUS:
    case '0':
    case VK_NUMPAD0:
    case 'R':
    case VK_OEM_4:
    case VK_OEM_6:
        return !press.shift;
    default:
        return false;
    }
}

}
