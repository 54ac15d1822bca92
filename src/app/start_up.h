#pragma once

#include "app/data_folders.h"
#include "app/desktop.h"
#include "core/config/environment.h"
#include "core/program_documents.h"

namespace quarn {

// The exit status of a start that stops.
inline constexpr int fatal_stop_status = 1;

// How the main window opens: shown, or hidden for the tray to show it (a start at
// login). Without the tray a hidden start shows the window all the same, since
// nothing else could bring it.
enum class WindowStart { Shown, Hidden };

// The program from start to end, the same on every platform: reads the two
// configuration documents, prepares the data dir, claims the identifier (a start
// while the program runs hands over to it and ends), builds the shell with its
// handlers, creates the main window and shows it (unless it starts hidden, see
// WindowStart), registers the activation shortcut, shows the tray and hands the main
// thread to the event loop; when the last window is gone it saves the window state
// and stops what still runs. Every failure on the way is a fatal stop: one message
// on standard error (and, where nobody watches that, a desktop notification) and
// fatal_stop_status. Answers the process's exit status.
int start_up(Desktop&, DataFolders&, ProgramDocuments const&, Environment, WindowStart = WindowStart::Shown);

}
