#pragma once

#include "core/result.h"

#include <string>
#include <string_view>

namespace quarn {

// What a desktop entry that starts the program at login says of it.
struct AutostartEntry {
    std::string_view product_name; // Name
    std::string_view description; // Comment, left out when empty
    std::string_view identifier; // Icon: the icon the build installs under this name
    std::string_view program; // the absolute path of the program's file
};

// The option that an entry starts the program with: its window stays hidden until
// the tray shows it.
inline constexpr std::string_view hidden_option = "--hidden";

// One argument of an Exec key as a desktop entry file holds it: in double quotes
// when it has a character the launcher reads as more than itself (with the quote,
// the backquote, the dollar sign and the backslash escaped inside), % doubled so
// that no field code is read into it, and then the backslashes escaped again by the
// rule of every string value. The launcher reads it back as this one argument,
// whatever it holds.
std::string exec_argument(std::string_view argument);

// The whole entry, which runs exactly `<program> --hidden`. Refused, saying why, when
// the program's path or a text of the entry cannot stand in a desktop entry: text that
// is not UTF-8, a control character such as a line break, or a % in the path.
Result<std::string> autostart_entry_text(AutostartEntry const&);

}
