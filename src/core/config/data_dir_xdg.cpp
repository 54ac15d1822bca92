/*
 * Creates the web view's XDG data and cache folders as 0700 under bases from xdg_base_dir, and
 * makes a missing base private too; a folder already there is tightened by make_private instead.
 */
#include "core/config/data_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn {

namespace {

// A base folder of the XDG rules that a fresh account lacks is created as they ask:
// private to the user.
void create_base(std::filesystem::path const& base)
{
    std::error_code ignored;
    if (!std::filesystem::exists(base, ignored)) {
        std::filesystem::create_directories(base, ignored);
        chmod(base.c_str(), 0700);
    }
}

}

void make_private(std::filesystem::path const& folder)
{
    // O_DIRECTORY makes a file fail to open, and using the descriptor keeps the stat and the chmod
    // on one folder, through any link.
    int const fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info;
    // The 07777 mask includes the setuid, setgid and sticky bits, so 02700 also becomes 0700.
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 07777) != 0700)
        (void)fchmod(fd, 0700);
    close(fd);
}

Result<std::filesystem::path> prepare_data_dir(std::string_view product_name, Environment const& environment)
{
    auto base = xdg_base_dir(environment, "XDG_DATA_HOME", ".local/share");
    if (!base)
        return fail("Failed to get data dirname");
    auto path = *base / product_name;

    struct stat info;
    // lstat counts a link or a file of that name as present, so nothing is created over it.
    if (lstat(path.c_str(), &info) == 0) {
        make_private(path);
        return path;
    }

    // A fresh account may lack the base folder itself; then the one folder of ours.
    create_base(*base);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("Can't create dir " + display_path(path));
    return path;
}

std::optional<std::filesystem::path> web_cache_dir(
    std::string_view product_name, Environment const& environment)
{
    auto base = xdg_base_dir(environment, "XDG_CACHE_HOME", ".cache");
    if (!base)
        return std::nullopt;
    return *base / product_name;
}

void prepare_cache_dir(std::string_view product_name, Environment const& environment)
{
    auto path = web_cache_dir(product_name, environment);
    if (!path)
        return;
    create_base(path->parent_path());
    // When mkdir fails, as it does for an existing folder, that folder is made private instead.
    if (mkdir(path->c_str(), 0700) != 0)
        make_private(*path);
}

}
