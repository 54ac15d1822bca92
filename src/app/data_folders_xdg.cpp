#include "app/data_folders.h"

#include "app/window_state_store.h"
#include "core/config/data_dir.h"
#include "core/downloads/downloads_dir.h"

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

}
