#pragma once

#include "core/config/environment.h"
#include "core/result.h"

#include <filesystem>
#include <string_view>

namespace quarn {

#ifndef _WIN32
// The web view's profile folder, $XDG_DATA_HOME/<product name>, created when nothing
// exists under that path; a file of that name counts as present and is left alone.
// The error is the fatal message start-up stops with. (Windows: WindowsDataFolders.)
Result<std::filesystem::path> prepare_data_dir(std::string_view product_name, Environment const&);
#endif

// A path for messages: bytes that are not UTF-8 (Linux) and unpaired surrogates
// (Windows) become U+FFFD.
std::string display_path(std::filesystem::path const&);

}
