#pragma once

#include "core/config/environment.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarn {

#ifndef _WIN32
// The web view's profile folder, $XDG_DATA_HOME/<product name>, created when nothing
// exists under that path; a file of that name counts as present and is left alone.
// The folder is the user's alone (see make_private): it holds the cookies. The error
// is the fatal message start-up stops with. (Windows: WindowsDataFolders.)
Result<std::filesystem::path> prepare_data_dir(std::string_view product_name, Environment const&);

// The web view's cache folder (its HTTP cache, the sites' HSTS records),
// $XDG_CACHE_HOME/<product name>; nothing when no cache folder is known.
std::optional<std::filesystem::path> web_cache_dir(std::string_view product_name, Environment const&);

// Creates the cache folder, private to the user, or makes the one that is there so;
// nothing is refused: without it the web view keeps no cache or makes its own.
void prepare_cache_dir(std::string_view product_name, Environment const&);

// Makes a folder of the program's that is there (through a link, where one leads to
// it) the user's alone (0700), as one that an earlier version or another program made
// may be open to others. A file, or a folder of another user's, is left alone.
void make_private(std::filesystem::path const&);
#endif

// A path for messages: bytes that are not UTF-8 (Linux) and unpaired surrogates
// (Windows) become U+FFFD.
std::string display_path(std::filesystem::path const&);

}
