// The GTK program: start-up (app/start_up.h) over the GTK desktop, the XDG folders
// and the documents built into this program. The build compiles this file once for
// each program, with that program's generated documents header.
#include "app/data_folders.h"
#include "app/start_up.h"
#include "generated/program_documents.h"
#include "platform/gtk/gtk_desktop.h"
#include "platform/gtk/start_trace.h"

int main()
{
    quarn::shell::trace_start_step("main");
    auto const environment = quarn::process_environment();
    quarn::shell::GtkDesktop desktop(environment);
    quarn::XdgDataFolders folders(environment);
    return quarn::start_up(desktop, folders, quarn::generated::program_documents, environment);
}
