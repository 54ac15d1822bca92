#pragma once

#include "core/result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

// What a site may ask the user for.
enum class SitePermission {
    Location,
    Camera,
    Microphone,
    Notifications,
};

// The question the window asks: "corvana.example wants to use your camera and microphone".
std::string permission_question(std::string_view host, std::span<SitePermission const> asked);

// The user's answers to sites' permission requests, per origin ("https://host[:port]"),
// kept in one file of the data dir so that a site is not asked again on the next start.
// A file that cannot be read counts as no answers (and is replaced by the next one).
class SitePermissions {
public:
    static constexpr std::string_view file_name = "site-permissions.json";

    explicit SitePermissions(std::filesystem::path folder);

    std::optional<bool> allowed(std::string_view origin, SitePermission) const;

    // Keeps the answer in memory at once and on disk; the error says why the file could
    // not be written (the answer then holds for this run only).
    Result<void> remember(std::string const& origin, std::span<SitePermission const>, bool allow);

    // Forgets every answer: the next request of every site asks again.
    static Result<void> forget(std::filesystem::path const& folder);

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::map<SitePermission, bool>, std::less<>> m_answers;
};

}
