#pragma once

#include "app/data_folders.h"
#include "app/desktop.h"
#include "core/program_documents.h"

#include <string_view>

namespace quarn {

// The command-line option that makes the program start at login (`on`), or no longer
// (`off`).
inline constexpr std::string_view autostart_option = "--autostart";

enum class Autostart { On, Off };

// On: writes the desktop's entry that starts the installed program at login with its
// window hidden (see autostart_entry_text), in place of any earlier one, whole or not
// at all. Off: removes that entry; none there is no failure. Says what it did on
// standard output and answers 0; a failure is one line on standard error and
// fatal_stop_status. The program does not start.
int set_autostart(Desktop&, DataFolders&, ProgramDocuments const&, Autostart);

}
