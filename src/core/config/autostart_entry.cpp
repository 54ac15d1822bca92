#include "core/config/autostart_entry.h"

#include "core/utf8.h"

#include <algorithm>

namespace quarn {

namespace {

// The characters that make the launcher read an argument as more than its text.
constexpr std::string_view reserved_characters = " \t\n\"'\\><~|&;$*?#()`";

bool has_control_character(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The text of a string value with the backslash escaped; a leading space, which the
// reader would drop, is written as \s.
std::string escaped_value(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ' && out.empty())
            out += "\\s";
        else
            out += c;
    }
    return out;
}

Result<void> check_text(std::string_view what, std::string_view text)
{
    if (!is_valid_utf8(text))
        return fail(std::string(what) + " is not UTF-8 text, which a desktop entry cannot hold");
    if (has_control_character(text))
        return fail(std::string(what) + " holds a control character, which a desktop entry cannot hold");
    return {};
}

}

std::string exec_argument(std::string_view argument)
{
    bool const quoted
        = argument.empty() || argument.find_first_of(reserved_characters) != std::string_view::npos;
    std::string out;
    if (quoted)
        out += '"';
    for (char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += '\\';
        out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    if (quoted)
        out += '"';
    return escaped_value(out);
}

Result<std::string> autostart_entry_text(AutostartEntry const& entry)
{
    if (entry.program.empty() || entry.program.front() != '/')
        return fail("the program's path `" + std::string(entry.program) + "` is not absolute");
    QUARN_TRY_VOID(check_text("the program's path", entry.program));
    // Written as %%, as the rules ask, the path is one that GLib's launchers look
    // for as it stands, with the %% in it, and never find: the entry would be
    // dropped without a word at every login.
    if (entry.program.find('%') != std::string_view::npos)
        return fail("the program's path `" + std::string(entry.program)
            + "` holds a %, which desktops read as the start of a field code");
    QUARN_TRY_VOID(check_text("the product name", entry.product_name));
    QUARN_TRY_VOID(check_text("the description", entry.description));
    QUARN_TRY_VOID(check_text("the identifier", entry.identifier));
    std::string text = "[Desktop Entry]\nType=Application\nName=" + escaped_value(entry.product_name) + "\n";
    if (!entry.description.empty())
        text += "Comment=" + escaped_value(entry.description) + "\n";
    text += "Exec=" + exec_argument(entry.program) + " " + std::string(hidden_option) + "\n";
    text += "Icon=" + escaped_value(entry.identifier) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

}
