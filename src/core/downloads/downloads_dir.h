#pragma once

#include "core/config/environment.h"
#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace quarn {

#ifndef _WIN32
// XDG_DOWNLOAD_DIR from the text of a user-dirs.dirs file: a quoted value that is
// "$HOME/..." or an absolute path. A value that names the home folder itself means
// the folder is not configured.
std::optional<std::filesystem::path> parse_user_dirs_download(std::string_view text, std::string_view home);
#endif

// The user's Downloads folder; nothing when none is known. On Linux XDG_DOWNLOAD_DIR
// of $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Downloads (downloads_dir_xdg.cpp); on
// Windows the known folder Downloads, whatever the environment says
// (downloads_dir_windows.cpp).
std::optional<std::filesystem::path> downloads_dir(Environment const&);

// The Downloads folder, created (with its parents) when missing.
Result<std::filesystem::path> ensure_downloads_dir(Environment const&);

// Removes what earlier runs that were stopped mid-save left in the Downloads folder:
// temporary files nobody writes any more (see remove_abandoned_temporaries). A
// missing folder is left missing.
void remove_abandoned_downloads(Environment const&);

}
