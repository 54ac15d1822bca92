#include "app/data_folders.h"

#include "core/config/data_dir.h"
#include "core/downloads/downloads_dir.h"
#include "core/path_text.h"
#include "core/system/known_folders.h"

namespace quarn {

Result<std::filesystem::path> WindowsDataFolders::prepare_data_dir(std::string_view product_name)
{
    auto base = known_folder(KnownFolder::RoamingAppData);
    if (!base)
        return fail("Failed to get data dirname");
    auto path = *base / path_from_utf8(product_name);

    // Anything under the name counts as present, a file too, and is left alone.
    std::error_code error;
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found
        && !error)
        return path;
    // The one folder of ours; the known folder itself exists.
    std::filesystem::create_directory(path, error);
    if (error)
        return fail("Can't create dir " + display_path(path));
    return path;
}

std::optional<std::filesystem::path> WindowsDataFolders::window_state_folder(std::string_view identifier)
{
    auto base = known_folder(KnownFolder::RoamingAppData);
    if (!base || identifier.empty())
        return std::nullopt;
    return *base / path_from_utf8(identifier);
}

// The known folder Downloads, whatever the environment says.
Result<std::filesystem::path> WindowsDataFolders::downloads_folder()
{
    return ensure_downloads_dir(Environment());
}

void WindowsDataFolders::remove_abandoned_downloads()
{
    quarn::remove_abandoned_downloads(Environment());
}

Result<AutostartPlace> WindowsDataFolders::autostart_place()
{
    return fail("starting at login is not available on this system");
}

}
