// The GTK program: start-up (app/start_up.h) over the GTK desktop, the XDG folders
// and the documents built into this program. The build compiles this file once for
// each program, with that program's generated documents header.
#include "app/command_line.h"
#include "app/data_folders.h"
#include "core/downloads/file_io.h"
#include "generated/program_documents.h"
#include "platform/gtk/gtk_desktop.h"
#include "platform/gtk/page_drawing.h"
#include "platform/gtk/start_trace.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    quarn::shell::trace_start_step("main");
    // Before any thread and any file: the program's files, and its web engine's, are
    // the user's alone.
    quarn::keep_own_files_private();
    auto const environment = quarn::process_environment();
    quarn::shell::choose_page_drawing(environment);
    quarn::shell::GtkDesktop desktop(environment);
    quarn::XdgDataFolders folders(environment);
    std::vector<std::string> const arguments(argv + 1, argv + argc);
    return quarn::run_program(desktop, folders, quarn::generated::program_documents, environment, arguments);
}
