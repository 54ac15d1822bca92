#include "core/config/data_dir.h"

#include <cerrno>
#include <sys/stat.h>

namespace quarn {

Result<std::filesystem::path> prepare_data_dir(std::string_view product_name, Environment const& environment)
{
    auto base = xdg_base_dir(environment, "XDG_DATA_HOME", ".local/share");
    if (!base)
        return fail("Failed to get data dirname");
    auto path = *base / product_name;

    struct stat info;
    if (lstat(path.c_str(), &info) == 0)
        return path;

    // A fresh account may lack the base folder itself; create it as the XDG rules
    // ask (private to the user), then the one folder of ours.
    std::error_code ignored;
    if (!std::filesystem::exists(*base, ignored)) {
        std::filesystem::create_directories(*base, ignored);
        chmod(base->c_str(), 0700);
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("Can't create dir " + display_path(path));
    return path;
}

}
