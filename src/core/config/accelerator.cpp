/*
 * Turns shortcut text into an Accelerator. parse_accelerator splits the text at each "+", then
 * trims and upper-cases every piece. It looks each piece up first among the modifiers and then
 * among the keys. Modifiers are OR-ed into a bit mask, and the piece that names the key must be
 * the last one. Keys come from the single-character set, the named-key table, or the numbered F
 * and keypad families.
 */
#include "core/config/accelerator.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace quarn {

namespace {

// Pieces are upper-cased before lookup, so every spelling here must be in capitals to match.
struct ModifierName {
    std::string_view name;
    Modifier modifier;
};

// CmdOrCtrl and its spellings mean Ctrl here: there is no Command key on this desktop.
// Cmd and Command are the key beside Alt, which is Super.
constexpr std::array modifier_names {
    ModifierName { "CTRL", Modifier::Control },
    ModifierName { "CONTROL", Modifier::Control },
    ModifierName { "CMDORCTRL", Modifier::Control },
    ModifierName { "CMDORCONTROL", Modifier::Control },
    ModifierName { "COMMANDORCTRL", Modifier::Control },
    ModifierName { "COMMANDORCONTROL", Modifier::Control },
    ModifierName { "ALT", Modifier::Alt },
    ModifierName { "OPTION", Modifier::Alt },
    ModifierName { "SHIFT", Modifier::Shift },
    ModifierName { "SUPER", Modifier::Super },
    ModifierName { "CMD", Modifier::Super },
    ModifierName { "COMMAND", Modifier::Super },
};

// One upper-case spelling of a named key; several spellings may share a key, as ESC and ESCAPE do.
struct KeyName {
    std::string_view name;
    NamedKey key;
};

constexpr std::array key_names {
    KeyName { "SPACE", NamedKey::Space },
    KeyName { "ENTER", NamedKey::Enter },
    KeyName { "RETURN", NamedKey::Enter },
    KeyName { "TAB", NamedKey::Tab },
    KeyName { "ESCAPE", NamedKey::Escape },
    KeyName { "ESC", NamedKey::Escape },
    KeyName { "BACKSPACE", NamedKey::Backspace },
    KeyName { "INSERT", NamedKey::Insert },
    KeyName { "DELETE", NamedKey::Delete },
    KeyName { "HOME", NamedKey::Home },
    KeyName { "END", NamedKey::End },
    KeyName { "PAGEUP", NamedKey::PageUp },
    KeyName { "PAGEDOWN", NamedKey::PageDown },
    KeyName { "UP", NamedKey::Up },
    KeyName { "ARROWUP", NamedKey::Up },
    KeyName { "DOWN", NamedKey::Down },
    KeyName { "ARROWDOWN", NamedKey::Down },
    KeyName { "LEFT", NamedKey::Left },
    KeyName { "ARROWLEFT", NamedKey::Left },
    KeyName { "RIGHT", NamedKey::Right },
    KeyName { "ARROWRIGHT", NamedKey::Right },
    KeyName { "PLUS", NamedKey::Plus },
    KeyName { "CAPSLOCK", NamedKey::CapsLock },
    KeyName { "NUMLOCK", NamedKey::NumLock },
    KeyName { "SCROLLLOCK", NamedKey::ScrollLock },
    KeyName { "PRINTSCREEN", NamedKey::PrintScreen },
    KeyName { "PAUSE", NamedKey::Pause },
    KeyName { "NUMADD", NamedKey::NumAdd },
    KeyName { "NUMSUBTRACT", NamedKey::NumSubtract },
    KeyName { "NUMSUB", NamedKey::NumSubtract },
    KeyName { "NUMMULTIPLY", NamedKey::NumMultiply },
    KeyName { "NUMMULT", NamedKey::NumMultiply },
    KeyName { "NUMDIVIDE", NamedKey::NumDivide },
    KeyName { "NUMDIV", NamedKey::NumDivide },
    KeyName { "NUMDECIMAL", NamedKey::NumDecimal },
    KeyName { "NUMDEC", NamedKey::NumDecimal },
    KeyName { "VOLUMEUP", NamedKey::VolumeUp },
    KeyName { "AUDIOVOLUMEUP", NamedKey::VolumeUp },
    KeyName { "VOLUMEDOWN", NamedKey::VolumeDown },
    KeyName { "AUDIOVOLUMEDOWN", NamedKey::VolumeDown },
    KeyName { "VOLUMEMUTE", NamedKey::VolumeMute },
    KeyName { "AUDIOVOLUMEMUTE", NamedKey::VolumeMute },
    KeyName { "MEDIAPLAYPAUSE", NamedKey::MediaPlayPause },
    KeyName { "MEDIASTOP", NamedKey::MediaStop },
    KeyName { "MEDIANEXTTRACK", NamedKey::MediaNext },
    KeyName { "MEDIAPREVIOUSTRACK", NamedKey::MediaPrevious },
};

// "+" is absent because it separates pieces, so that key is written PLUS.
constexpr std::string_view character_keys = "`[],=-.'\\;/";

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Drops white space from both ends only: "Ctrl + P" gives "Ctrl" and "P", while a space inside a
// piece stays and makes it unknown.
std::string_view trimmed(std::string_view piece)
{
    while (!piece.empty() && is_space(piece.front()))
        piece.remove_prefix(1);
    while (!piece.empty() && is_space(piece.back()))
        piece.remove_suffix(1);
    return piece;
}

// Only ASCII letters change; any other byte is kept, so a piece holding one matches no table
// entry.
std::string upper(std::string_view piece)
{
    std::string text(piece);
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// "F1" to "F24" and "NUM0" to "NUM9" (also spelt "NUMPAD0"): a prefix and a number.
std::optional<int> numbered(std::string_view name, std::string_view prefix, int first, int last)
{
    // Allows one or two digits after the prefix: "F" and "F123" fail here before any digit is
    // read.
    if (!name.starts_with(prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 2)
        return std::nullopt;
    int number = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // "F01" is not a key name.
    if (name[prefix.size()] == '0' && name.size() > prefix.size() + 1)
        return std::nullopt;
    // Example: "F25" gives 25, above last 24, and "F0" gives 0, below first 1; both are refused.
    if (number < first || number > last)
        return std::nullopt;
    return number;
}

std::optional<ShortcutKey> key_of(std::string const& name)
{
    // A one-character piece is already upper case, so "p" arrives as "P" and becomes the char 'P'.
    if (name.size() == 1) {
        char const c = name.front();
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || character_keys.find(c) != std::string_view::npos)
            return ShortcutKey(c);
        return std::nullopt;
    }
    for (auto const& entry : key_names) {
        if (entry.name == name)
            return ShortcutKey(entry.key);
    }
    // Relies on F1 to F24 being consecutive in NamedKey: "F12" gives 12, and F1 plus 11 is F12.
    if (auto number = numbered(name, "F", 1, 24))
        return ShortcutKey(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + *number - 1));
    // The named table is searched first, so NUMADD never gets here; "NUMPAD7" and "NUM7" both give
    // Num0 plus 7.
    for (std::string_view prefix : { "NUMPAD", "NUM" }) {
        if (auto number = numbered(name, prefix, 0, 9))
            return ShortcutKey(static_cast<NamedKey>(static_cast<int>(NamedKey::Num0) + *number));
    }
    return std::nullopt;
}

std::optional<Modifier> modifier_of(std::string const& name)
{
    for (auto const& entry : modifier_names) {
        if (entry.name == name)
            return entry.modifier;
    }
    return std::nullopt;
}

}

// Example: "Ctrl+Shift+P" gives modifiers Control|Shift, 2|1 = 3, and key 'P'. "Ctrl" alone ends
// with no key, and "" fails as empty piece 1.
Result<Accelerator> parse_accelerator(std::string_view const whole)
{
    std::string_view text = whole;
    Accelerator accelerator;
    std::optional<ShortcutKey> key;
    std::string key_piece;
    std::size_t number = 0;
    while (true) {
        ++number;
        std::size_t const plus = text.find('+');
        // With no "+" left, substr up to npos takes the rest of the text as the last piece.
        std::string_view const raw = text.substr(0, plus);
        std::string_view const piece = trimmed(raw);
        // Checked before the key-order rule, so "Ctrl+A+" reports empty piece 3 and "Ctrl++"
        // reports piece 2.
        if (piece.empty())
            return fail("piece " + std::to_string(number) + " of `" + std::string(whole) + "` is empty");
        // Any piece after the key is refused, whether a modifier or a second key: "A+Ctrl" fails
        // here on "Ctrl".
        if (key)
            return fail(std::string("`")
                            .append(piece)
                            .append("` follows the key `")
                            .append(key_piece)
                            .append("`; the key comes last"));
        std::string const name = upper(piece);
        if (auto modifier = modifier_of(name)) {
            // OR-ing makes repeats harmless: "Ctrl+Control+X" sets the Control bit once.
            accelerator.modifiers |= static_cast<std::uint8_t>(*modifier);
        } else if (auto found = key_of(name)) {
            key = found;
            // Kept as the user wrote it, trimmed but not upper-cased, for the key-order message.
            key_piece = piece;
        } else {
            return fail(std::string("`").append(piece).append("` is neither a modifier nor a key"));
        }
        if (plus == std::string_view::npos)
            break;
        // Skips the "+" too, so the next search starts inside the following piece.
        text.remove_prefix(plus + 1);
    }
    if (!key)
        return fail("no key after the modifiers");
    accelerator.key = *key;
    return accelerator;
}

}
