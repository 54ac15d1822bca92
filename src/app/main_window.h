#pragma once

#include "app/platform.h"
#include "core/config/app_config_check.h"
#include "core/program_documents.h"

#include <filesystem>

namespace quarn {

// The label by which the rest of the program finds the main window.
inline constexpr std::string_view main_window_label = "quarn";

// Creates the main window, hidden, from the plan of a checked app config, with the
// program's page scripts after the entry's configuration line. The error is the fatal
// message start-up stops with.
Result<Window*> build_main_window(
    Application&, MainWindowPlan const&, std::filesystem::path data_dir, ProgramDocuments const&);

}
