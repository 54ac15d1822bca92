// The Windows program: start-up (app/start_up.h) over the Win32 desktop, the
// account's known folders and the documents built into this program. The build
// compiles this file once for each program, with that program's generated
// documents header.
#include "app/data_folders.h"
#include "app/start_up.h"
#include "generated/program_documents.h"
#include "platform/win32/win32_desktop.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    auto const environment = quarn::process_environment();
    quarn::win32::Win32Desktop desktop;
    quarn::WindowsDataFolders folders;
    return quarn::start_up(desktop, folders, quarn::generated::program_documents, environment);
}
