#pragma once

#include "app/data_folders.h"
#include "app/desktop.h"
#include "core/program_documents.h"

#include <string_view>

namespace quarn {

// The command-line option that forgets the user's answers to every site's permission
// requests, so that each site asks again.
inline constexpr std::string_view forget_site_permissions_option = "--forget-site-permissions";

// Removes the answers from the program's data dir, says so on standard output and
// answers 0; a failure, and the program running, is one line on standard error and
// fatal_stop_status. The program does not start.
int forget_site_permissions(Desktop&, DataFolders&, ProgramDocuments const&);

}
