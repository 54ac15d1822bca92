/*
 * Gets the Downloads folder from the system's known folders, ignoring the environment.
 */
#include "core/downloads/downloads_dir.h"

#include "core/system/known_folders.h"

namespace quarn {

std::optional<std::filesystem::path> downloads_dir(Environment const&)
{
    return known_folder(KnownFolder::Downloads);
}

}
