// The Windows program: start-up (app/start_up.h) over the Win32 desktop, the
// account's known folders and the documents built into this program. The build
// compiles this file once for each program, with that program's generated
// documents header.
#include "app/command_line.h"
#include "app/data_folders.h"
#include "generated/program_documents.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_desktop.h"

#include <windows.h>

#include <shellapi.h>
#include <string>
#include <vector>

namespace {

// The arguments after the program's name, split as the C runtime splits them.
std::vector<std::string> command_line_arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* const words = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(quarn::win32::to_utf8(words[i]));
        LocalFree(words);
    }
    return arguments;
}

}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    auto const environment = quarn::process_environment();
    quarn::win32::Win32Desktop desktop;
    quarn::WindowsDataFolders folders;
    return quarn::run_program(
        desktop, folders, quarn::generated::program_documents, environment, command_line_arguments());
}
