#include "core/downloads/downloads_dir.h"

#include "core/config/data_dir.h"
#include "core/downloads/file_io.h"

#include <string>

namespace quarn {

Result<std::filesystem::path> ensure_downloads_dir(Environment const& environment)
{
    auto path = downloads_dir(environment);
    if (!path)
        return fail("No Downloads folder is known for this user");
    std::error_code error;
    std::filesystem::create_directories(*path, error);
    if (error || !std::filesystem::is_directory(*path))
        return fail("Can't create the Downloads folder " + display_path(*path)
            + (error ? ": " + error.message() : std::string(": it is not a folder")));
    return *path;
}

void remove_abandoned_downloads(Environment const& environment)
{
    auto path = downloads_dir(environment);
    if (!path)
        return;
    auto folder = open_folder(*path);
    if (!folder)
        return;
    // A minute is far longer than a writer takes from creating its file to marking it.
    (void)remove_abandoned_temporaries(*folder, std::chrono::minutes(1));
}

}
