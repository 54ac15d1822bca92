#pragma once

#include <filesystem>
#include <optional>

namespace quarn {

// The folders that Windows keeps for the current user, asked with default flags
// (known_folders_win32.cpp; Linux takes its folders from the XDG variables instead).
enum class KnownFolder {
    RoamingAppData, // the user's roaming application data
    Downloads,
};

// The folder's path; nothing when the system can't give one.
std::optional<std::filesystem::path> known_folder(KnownFolder);

}
