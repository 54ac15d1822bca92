/*
 * Builds on downloads_dir: one function creates the folder and reports failures with its display
 * path, the other clears abandoned pending files; with no known folder the first fails and the
 * second does nothing.
 */
#include "core/downloads/downloads_dir.h"

#include "core/config/data_dir.h"
#include "core/downloads/pending_file.h"

#include <string>

namespace quarn {

Result<std::filesystem::path> ensure_downloads_dir(Environment const& environment)
{
    auto path = downloads_dir(environment);
    if (!path)
        return fail("No Downloads folder is known for this user");
    if (auto created = create_folders(*path, FileUse::User); !created)
        return fail("Can't create the Downloads folder " + display_path(*path) + ": " + created.error());
    return *path;
}

void remove_abandoned_downloads(Environment const& environment)
{
    if (auto path = downloads_dir(environment))
        remove_abandoned_pending_files(*path);
}

}
