/*
 * Answers the freedesktop folder questions by handing each one to the shared data-dir and
 * downloads helpers, together with the environment kept at construction, so every answer follows
 * that environment's XDG variables. Only the autostart place is worked out here.
 */
#include "app/data_folders.h"

#include "app/window_state_store.h"
#include "core/config/data_dir.h"
#include "core/downloads/downloads_dir.h"

#include <system_error>

namespace quarn {

XdgDataFolders::XdgDataFolders(Environment environment)
    : m_environment(std::move(environment))
{
}

Result<std::filesystem::path> XdgDataFolders::prepare_data_dir(std::string_view product_name)
{
    return quarn::prepare_data_dir(product_name, m_environment);
}

void XdgDataFolders::prepare_cache_dir(std::string_view product_name)
{
    quarn::prepare_cache_dir(product_name, m_environment);
}

std::optional<std::filesystem::path> XdgDataFolders::window_state_folder(std::string_view identifier)
{
    return quarn::window_state_folder(m_environment, identifier);
}

Result<std::filesystem::path> XdgDataFolders::downloads_folder()
{
    return ensure_downloads_dir(m_environment);
}

void XdgDataFolders::remove_abandoned_downloads()
{
    quarn::remove_abandoned_downloads(m_environment);
}

Result<AutostartPlace> XdgDataFolders::autostart_place()
{
    // The fallback is HOME with .config under it; no answer means neither variable gave a folder.
    // The autostart folder is only named here, not created.
    auto config = xdg_base_dir(m_environment, "XDG_CONFIG_HOME", ".config");
    if (!config)
        return fail("neither XDG_CONFIG_HOME nor HOME names a folder for the entries of programs "
                    "started at login");
    std::error_code error;
    // canonical resolves every symbolic link, the /proc/self/exe link included, so the entry names
    // the program's real file rather than a link that means something only inside this process.
    auto program = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return fail("cannot find the program's own file: " + error.message());
    return AutostartPlace { *config / "autostart", std::move(program) };
}

}
