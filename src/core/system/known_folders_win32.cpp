/*
 * Maps each KnownFolder value to a Windows known-folder ID and asks the shell for the current
 * user's path. A failed call or an empty answer becomes nothing.
 */
#include "core/system/known_folders.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

namespace quarn {

std::optional<std::filesystem::path> known_folder(KnownFolder folder)
{
    // Every value other than Downloads asks for the roaming application data folder.
    KNOWNFOLDERID const& id = folder == KnownFolder::Downloads ? FOLDERID_Downloads : FOLDERID_RoamingAppData;
    PWSTR path = nullptr;
    HRESULT const result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // The text is the caller's to free, even when the call fails.
    std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(path, CoTaskMemFree);
    if (FAILED(result) || !path || !*path)
        return std::nullopt;
    return std::filesystem::path(path);
}

}
