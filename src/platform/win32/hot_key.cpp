/*
 * Turns an accelerator into the modifier bits and virtual-key code that RegisterHotKey takes, and
 * registers it on a hidden window owned by the hot key. Characters map through `character_key` and
 * named keys through `named_key`. Either returns 0 for a key with no code, and `create` refuses
 * that before making any window. The window's handler calls the press function only for WM_HOTKEY
 * carrying this file's id. The destructor unregisters while the window member still exists.
 */
#include "platform/win32/hot_key.h"

#include "platform/win32/system_error.h"

namespace quarn::win32 {

namespace {

// The one hot key of each hidden window.
constexpr int hot_key_id = 1;

// The virtual-key codes of 'A' to 'Z' and '0' to '9' equal their ASCII codes, so 'K' (0x4B) is
// returned as 0x4B. Lowercase letters are outside these ranges, match no case below and give 0.
UINT character_key(char character)
{
    if ((character >= 'A' && character <= 'Z') || (character >= '0' && character <= '9'))
        return static_cast<UINT>(character);
    // The remaining characters map to the OEM codes of the US layout's punctuation keys; any other
    // character gives 0.
    switch (character) {
    case '`':
        return VK_OEM_3;
    case '[':
        return VK_OEM_4;
    case ']':
        return VK_OEM_6;
    case ',':
        return VK_OEM_COMMA;
    case '=':
        return VK_OEM_PLUS;
    case '-':
        return VK_OEM_MINUS;
    case '.':
        return VK_OEM_PERIOD;
    case '\'':
        return VK_OEM_7;
    case '\\':
        return VK_OEM_5;
    case ';':
        return VK_OEM_1;
    case '/':
        return VK_OEM_2;
    }
    return 0;
}

UINT named_key(NamedKey named)
{
    // The distance of `named` from the first member of its run. For example, F5 minus F1 is 4, so
    // F5 gives VK_F1 + 4, which is VK_F5. This holds only while NamedKey lists F1 to F24 and Num0
    // to Num9 in order, without gaps.
    auto const offset
        = [named](NamedKey first) { return static_cast<UINT>(named) - static_cast<UINT>(first); };
    switch (named) {
    case NamedKey::Space:
        return VK_SPACE;
    case NamedKey::Enter:
        return VK_RETURN;
    case NamedKey::Tab:
        return VK_TAB;
    case NamedKey::Escape:
        return VK_ESCAPE;
    case NamedKey::Backspace:
        return VK_BACK;
    case NamedKey::Insert:
        return VK_INSERT;
    case NamedKey::Delete:
        return VK_DELETE;
    case NamedKey::Home:
        return VK_HOME;
    case NamedKey::End:
        return VK_END;
    case NamedKey::PageUp:
        return VK_PRIOR;
    case NamedKey::PageDown:
        return VK_NEXT;
    case NamedKey::Up:
        return VK_UP;
    case NamedKey::Down:
        return VK_DOWN;
    case NamedKey::Left:
        return VK_LEFT;
    case NamedKey::Right:
        return VK_RIGHT;
    case NamedKey::Plus:
        return VK_OEM_PLUS;
    case NamedKey::CapsLock:
        return VK_CAPITAL;
    case NamedKey::NumLock:
        return VK_NUMLOCK;
    case NamedKey::ScrollLock:
        return VK_SCROLL;
    case NamedKey::PrintScreen:
        return VK_SNAPSHOT;
    case NamedKey::Pause:
        return VK_PAUSE;
    // The function keys and the keypad digits have consecutive codes.
    case NamedKey::F1:
    case NamedKey::F2:
    case NamedKey::F3:
    case NamedKey::F4:
    case NamedKey::F5:
    case NamedKey::F6:
    case NamedKey::F7:
    case NamedKey::F8:
    case NamedKey::F9:
    case NamedKey::F10:
    case NamedKey::F11:
    case NamedKey::F12:
    case NamedKey::F13:
    case NamedKey::F14:
    case NamedKey::F15:
    case NamedKey::F16:
    case NamedKey::F17:
    case NamedKey::F18:
    case NamedKey::F19:
    case NamedKey::F20:
    case NamedKey::F21:
    case NamedKey::F22:
    case NamedKey::F23:
    case NamedKey::F24:
        return VK_F1 + offset(NamedKey::F1);
    case NamedKey::Num0:
    case NamedKey::Num1:
    case NamedKey::Num2:
    case NamedKey::Num3:
    case NamedKey::Num4:
    case NamedKey::Num5:
    case NamedKey::Num6:
    case NamedKey::Num7:
    case NamedKey::Num8:
    case NamedKey::Num9:
        return VK_NUMPAD0 + offset(NamedKey::Num0);
    case NamedKey::NumAdd:
        return VK_ADD;
    case NamedKey::NumSubtract:
        return VK_SUBTRACT;
    case NamedKey::NumMultiply:
        return VK_MULTIPLY;
    case NamedKey::NumDivide:
        return VK_DIVIDE;
    case NamedKey::NumDecimal:
        return VK_DECIMAL;
    case NamedKey::VolumeUp:
        return VK_VOLUME_UP;
    case NamedKey::VolumeDown:
        return VK_VOLUME_DOWN;
    case NamedKey::VolumeMute:
        return VK_VOLUME_MUTE;
    case NamedKey::MediaPlayPause:
        return VK_MEDIA_PLAY_PAUSE;
    case NamedKey::MediaStop:
        return VK_MEDIA_STOP;
    case NamedKey::MediaNext:
        return VK_MEDIA_NEXT_TRACK;
    case NamedKey::MediaPrevious:
        return VK_MEDIA_PREV_TRACK;
    }
    // Reached for an enumerator that the switch lacks; the 0 makes `create` refuse the key.
    return 0;
}

}

HotKeyCode hot_key_code(Accelerator const& accelerator)
{
    // Starts with no modifier bits and key 0, the HotKeyCode defaults.
    HotKeyCode code;
    if (accelerator.has(Modifier::Shift))
        code.modifiers |= MOD_SHIFT;
    if (accelerator.has(Modifier::Control))
        code.modifiers |= MOD_CONTROL;
    if (accelerator.has(Modifier::Alt))
        code.modifiers |= MOD_ALT;
    if (accelerator.has(Modifier::Super))
        code.modifiers |= MOD_WIN;
    // For example, Control+Shift+K gives modifiers MOD_SHIFT | MOD_CONTROL (0x4 | 0x2 = 0x6) and
    // key 0x4B.
    if (auto const* character = std::get_if<char>(&accelerator.key))
        code.key = character_key(*character);
    else
        code.key = named_key(std::get<NamedKey>(accelerator.key));
    return code;
}

HotKey::HotKey(std::function<void()> on_press)
    : m_on_press(std::move(on_press))
{
}

Result<std::unique_ptr<HotKey>> HotKey::create(Accelerator const& accelerator, std::function<void()> on_press)
{
    HotKeyCode const code = hot_key_code(accelerator);
    // Checked before anything is created, so an unmappable key leaves no window or registration
    // behind.
    if (code.key == 0)
        return fail("the key has no virtual-key code");
    std::unique_ptr<HotKey> hot_key(new HotKey(std::move(on_press)));
    // The handler captures this pointer. The handler lives in the window the HotKey owns, so it
    // cannot run after the HotKey is gone.
    HotKey* self = hot_key.get();
    // If the hidden window cannot be made, its failure is returned and the half-built HotKey is
    // freed with it.
    hot_key->m_window = QUARN_TRY(HiddenWindow::create([self](UINT message, WPARAM wparam, LPARAM) {
        // Any other message goes back unanswered, which sends it on to DefWindowProcW.
        if (message != WM_HOTKEY || wparam != hot_key_id)
            return std::optional<LRESULT>();
        self->m_on_press();
        return std::optional<LRESULT>(0);
    }));
    // MOD_NOREPEAT is added here rather than in `hot_key_code`, so a held combination sends
    // WM_HOTKEY only once. On failure the HotKey is freed with `m_registered` still false, so its
    // destructor does not unregister.
    if (!RegisterHotKey(hot_key->m_window->handle(), hot_key_id, code.modifiers | MOD_NOREPEAT, code.key))
        return fail(system_message(GetLastError()));
    // Set only after a successful registration; it tells the destructor whether there is one to
    // end.
    hot_key->m_registered = true;
    return hot_key;
}

HotKey::~HotKey()
{
    // Runs before `m_window` is destroyed, because members go after the destructor's body, so the
    // handle is still the window the key was registered on.
    if (m_registered)
        UnregisterHotKey(m_window->handle(), hot_key_id);
}

}
