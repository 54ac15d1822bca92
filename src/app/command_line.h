#pragma once

#include "app/data_folders.h"
#include "app/desktop.h"
#include "core/config/environment.h"
#include "core/program_documents.h"

#include <span>
#include <string>
#include <string_view>

namespace quarn {

// The exit status of a command line the program does not understand.
inline constexpr int usage_error_status = 2;

// What the command line asks of the program.
enum class ProgramRequest {
    Start,
    StartHidden,
    AutostartOn,
    AutostartOff,
    ForgetSitePermissions,
    Help,
    Version,
    Refused,
};

struct CommandLine {
    ProgramRequest request { ProgramRequest::Start };
    std::string error; // why it is refused, with Refused
};

// No argument starts the program, and --hidden starts it with its window hidden;
// one of the other options asks for something else instead (--autostart with its
// value, on or off). Anything more, or anything else, is refused.
CommandLine parse_command_line(std::span<std::string const> arguments);

// What --help shows: how to start `program` (its file name), which shows the product,
// and every option.
std::string usage_text(std::string_view program, std::string_view product_name);

// Does what the command line (the arguments after the program's name) asks: starts
// the program (start_up), or answers --help and --version on standard output with 0,
// forgets the site permissions, sets whether it starts at login, or shows the usage
// on standard error for a command line it does not understand, with
// usage_error_status. Answers the exit status.
int run_program(
    Desktop&, DataFolders&, ProgramDocuments const&, Environment, std::span<std::string const> arguments);

}
