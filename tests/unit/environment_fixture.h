/*
 * Test helpers for code that reads the environment or the file system. fixed_environment turns a
 * map into the Environment lookup the code under test queries. TemporaryFolder creates a uniquely
 * named folder that only the owner can use and deletes it when destroyed.
 */
#pragma once

#include "core/config/environment.h"

#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace quarn::testing {

// A fixed environment for the lookups that take one.
inline Environment fixed_environment(std::map<std::string, std::string, std::less<>> values)
{
    // The transparent std::less<> lets find take the string_view directly.
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    };
}

// A fresh folder under the system's temporary folder, private to the user, removed
// with the object.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device random;
        auto const base = std::filesystem::temp_directory_path();
        // Draws random names until create_directory reports a new folder, so an existing folder is
        // never reused.
        do
            m_path = base / ("corvana-test-" + std::to_string(random()));
        while (!std::filesystem::create_directory(m_path));
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
    }
    // Copying is disabled so that only one object removes the folder.
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;
    ~TemporaryFolder()
    {
        std::error_code ignored;
        // Permissions are restored first so remove_all can enter the folder if a test changed
        // them. Errors are ignored so the destructor never throws.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}
