/*
 * Runs WindowsDataFolders against the account's real known folders, so it needs a Windows session
 * with roaming application data and a Downloads folder. RoamingName picks a random name under
 * roaming data and removes whatever ends up there in its destructor. Each test can therefore
 * create folders or files without leaving them behind. The cases cover creation, reuse, a file in
 * the folder's place, a name the system refuses, and the window-state and Downloads locations.
 */
#include "app/data_folders.h"
#include "core/path_text.h"
#include "core/system/known_folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// A name of its own in the account's roaming application data, removed again.
class RoamingName {
public:
    // The random number makes a clash with an existing folder, or with another RoamingName,
    // unlikely.
    RoamingName()
        : m_name("Corvana Test " + std::to_string(std::random_device {}()))
    {
    }
    // Copying is deleted because every copy's destructor would remove the same path.
    RoamingName(RoamingName const&) = delete;
    RoamingName& operator=(RoamingName const&) = delete;
    ~RoamingName()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing, including when nothing was
        // ever created.
        fs::remove_all(path(), ignored);
    }
    std::string const& name() const { return m_name; }
    fs::path path() const
    {
        // value() throws if the roaming folder cannot be found, which fails the test that asked.
        return known_folder(KnownFolder::RoamingAppData).value() / path_from_utf8(m_name);
    }

private:
    std::string m_name;
};

TEST(WindowsDataFolders, TheSystemNamesTheKnownFolders)
{
    for (auto folder : { KnownFolder::RoamingAppData, KnownFolder::Downloads }) {
        auto const path = known_folder(folder);
        ASSERT_TRUE(path);
        EXPECT_TRUE(path->is_absolute()) << path_to_utf8(*path);
    }
    EXPECT_NE(known_folder(KnownFolder::RoamingAppData), known_folder(KnownFolder::Downloads));
}

TEST(WindowsDataFolders, TheDataDirIsMadeOnceAndAnythingInItsPlaceCounts)
{
    WindowsDataFolders folders;
    RoamingName product;
    auto const first = folders.prepare_data_dir(product.name());
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, product.path());
    EXPECT_TRUE(fs::is_directory(*first));
    // The second call must find the folder again and keep this file.
    std::ofstream(*first / "Cookies") << "kept";
    auto const second = folders.prepare_data_dir(product.name());
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_TRUE(fs::exists(*first / "Cookies"));

    RoamingName file_in_the_way;
    // Puts a file where the folder would go, which prepare_data_dir must accept as it is.
    std::ofstream(file_in_the_way.path()) << "a file";
    auto const kept = folders.prepare_data_dir(file_in_the_way.name());
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_TRUE(fs::is_regular_file(*kept));
}

TEST(WindowsDataFolders, AFolderThatCantBeMadeStopsStartUpWithItsPath)
{
    WindowsDataFolders folders;
    // Windows does not allow | and ? in file names, so creation fails. The message carries the
    // intended path as UTF-8.
    auto const refused = folders.prepare_data_dir("no|such?name");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
        "Can't create dir "
            + path_to_utf8(known_folder(KnownFolder::RoamingAppData).value() / "no|such?name"));
}

TEST(WindowsDataFolders, WindowStateAndDownloadsHaveTheirKnownPlaces)
{
    WindowsDataFolders folders;
    EXPECT_EQ(folders.window_state_folder("com.quarn.corvana"),
        known_folder(KnownFolder::RoamingAppData).value() / "com.quarn.corvana");
    // An empty identifier yields no folder at all.
    EXPECT_EQ(folders.window_state_folder(""), std::nullopt);
    auto const downloads = folders.downloads_folder();
    ASSERT_TRUE(downloads.ok()) << downloads.error();
    EXPECT_EQ(*downloads, known_folder(KnownFolder::Downloads).value());
    // The Downloads path must exist as a directory, not just be named.
    EXPECT_TRUE(fs::is_directory(*downloads));
}

}
}
