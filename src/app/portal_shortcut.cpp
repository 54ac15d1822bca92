/*
 * Turns the configured accelerator into the portal's trigger notation and builds the one shortcut
 * request from it. It also finds the program's shortcut by id in the portal's list, and words what
 * the desktop reports back for standard error and the tray tooltip. portal_trigger writes the
 * modifiers in a fixed order, then hands the key, whichever of its two kinds it holds, to the
 * matching keysym_name overload. No function keeps state between calls.
 */
#include "app/portal_shortcut.h"

#include <algorithm>

namespace quarn {

namespace {

// The keysym name of a named key, as X11 and xkbcommon spell it.
std::string keysym_name(NamedKey key)
{
    // Counts how far a key lies past the first of its run, so the numbered cases below need F1 to
    // F24 and Num0 to Num9 to stand consecutively in NamedKey.
    auto const offset = [key](NamedKey first) { return static_cast<int>(key) - static_cast<int>(first); };
    switch (key) {
    case NamedKey::Space:
        return "space";
    case NamedKey::Enter:
        return "Return";
    case NamedKey::Tab:
        return "Tab";
    case NamedKey::Escape:
        return "Escape";
    case NamedKey::Backspace:
        return "BackSpace";
    case NamedKey::Insert:
        return "Insert";
    case NamedKey::Delete:
        return "Delete";
    case NamedKey::Home:
        return "Home";
    case NamedKey::End:
        return "End";
    case NamedKey::PageUp:
        return "Page_Up";
    case NamedKey::PageDown:
        return "Page_Down";
    case NamedKey::Up:
        return "Up";
    case NamedKey::Down:
        return "Down";
    case NamedKey::Left:
        return "Left";
    case NamedKey::Right:
        return "Right";
    case NamedKey::Plus:
        return "plus";
    case NamedKey::CapsLock:
        return "Caps_Lock";
    case NamedKey::NumLock:
        return "Num_Lock";
    case NamedKey::ScrollLock:
        return "Scroll_Lock";
    case NamedKey::PrintScreen:
        return "Print";
    case NamedKey::Pause:
        return "Pause";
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
        // F1 is offset 0, so F12 is 1 + 11 and gives "F12".
        return "F" + std::to_string(1 + offset(NamedKey::F1));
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
        // The keypad digits start at 0: Num7 lies 7 past Num0 and gives "KP_7".
        return "KP_" + std::to_string(offset(NamedKey::Num0));
    case NamedKey::NumAdd:
        return "KP_Add";
    case NamedKey::NumSubtract:
        return "KP_Subtract";
    case NamedKey::NumMultiply:
        return "KP_Multiply";
    case NamedKey::NumDivide:
        return "KP_Divide";
    case NamedKey::NumDecimal:
        return "KP_Decimal";
    case NamedKey::VolumeUp:
        return "XF86AudioRaiseVolume";
    case NamedKey::VolumeDown:
        return "XF86AudioLowerVolume";
    case NamedKey::VolumeMute:
        return "XF86AudioMute";
    case NamedKey::MediaPlayPause:
        return "XF86AudioPlay";
    case NamedKey::MediaStop:
        return "XF86AudioStop";
    case NamedKey::MediaNext:
        return "XF86AudioNext";
    case NamedKey::MediaPrevious:
        return "XF86AudioPrev";
    }
    // A value that no case lists gives an empty name.
    return {};
}

// A character key by its keysym name: a letter key by its lower-case letter, a digit
// as itself, the punctuation by name.
std::string keysym_name(char key)
{
    // Keysym names of letter keys are lower case: 'P' gives "p".
    if (key >= 'A' && key <= 'Z')
        return std::string(1, static_cast<char>(key - 'A' + 'a'));
    switch (key) {
    case '`':
        return "grave";
    case '[':
        return "bracketleft";
    case ']':
        return "bracketright";
    case ',':
        return "comma";
    case '=':
        return "equal";
    case '-':
        return "minus";
    case '.':
        return "period";
    case '\'':
        return "apostrophe";
    case '\\':
        return "backslash";
    case ';':
        return "semicolon";
    case '/':
        return "slash";
    default:
        // Lower-case letters, digits and any character not named above stand for themselves.
        return std::string(1, key);
    }
}

}

PortalShortcutRequest portal_shortcut_request(Accelerator const& accelerator)
{
    // The id and description are fixed; only the preferred trigger follows the configuration.
    return { "toggle-window", "Show or hide the window", portal_trigger(accelerator) };
}

std::string portal_trigger(Accelerator const& accelerator)
{
    // Modifiers go in as CTRL, ALT, SHIFT, LOGO, each followed by "+", whatever order they were
    // configured in: Control and Shift with the key 'P' give "CTRL+SHIFT+p".
    std::string trigger;
    if (accelerator.has(Modifier::Control))
        trigger += "CTRL+";
    if (accelerator.has(Modifier::Alt))
        trigger += "ALT+";
    if (accelerator.has(Modifier::Shift))
        trigger += "SHIFT+";
    if (accelerator.has(Modifier::Super))
        trigger += "LOGO+";
    // The key holds either a NamedKey or a character; the generic lambda lets overload resolution
    // pick the matching keysym_name.
    trigger += std::visit([](auto key) { return keysym_name(key); }, accelerator.key);
    return trigger;
}

std::optional<ListedShortcut> bound_shortcut(std::span<ListedShortcut const> listed, std::string_view id)
{
    // The first entry whose id matches wins; an empty list or no match gives nothing, and a match
    // is returned by value.
    auto const found = std::find_if(
        listed.begin(), listed.end(), [id](ListedShortcut const& each) { return each.id == id; });
    if (found == listed.end())
        return std::nullopt;
    return *found;
}

std::string portal_shortcut_line(std::string_view product_name, std::string_view trigger_description)
{
    std::string const product(product_name);
    // An empty description stands for a shortcut bound with no key given yet, so the line points
    // to the desktop's settings instead of naming a key.
    if (trigger_description.empty())
        return product
            + ": the desktop has given the shortcut that shows and hides the window no key yet; "
              "its shortcut settings can give it one.";
    return product + ": " + std::string(trigger_description) + " shows and hides the window.";
}

std::string portal_shortcut_tooltip(std::string_view trigger_description)
{
    // Empty means no key yet, as in portal_shortcut_line.
    if (trigger_description.empty())
        return "No key shows or hides the window yet";
    return std::string(trigger_description) + " shows or hides the window";
}

}
