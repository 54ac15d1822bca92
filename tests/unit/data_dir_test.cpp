/*
 * Exercises prepare_data_dir, prepare_cache_dir and web_cache_dir using environments built by
 * fixed_environment, with TemporaryFolder as a scratch home. Data goes under XDG_DATA_HOME when it
 * is absolute, otherwise under HOME/.local/share. Cache goes under XDG_CACHE_HOME or HOME/.cache.
 * An existing entry is kept as it is, failures come back as fixed messages, and the profile and
 * cache folders end up readable only by their owner.
 */
#include "core/config/data_dir.h"
#include "environment_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using testing::fixed_environment;
using testing::TemporaryFolder;

TEST(DataDir, CreatesTheFolderOnceAndKeepsWhateverIsThere)
{
    TemporaryFolder folder;
    auto environment = fixed_environment({ { "XDG_DATA_HOME", folder.path().native() } });
    auto first = prepare_data_dir("Corvana", environment);
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, folder.path() / "Corvana");
    EXPECT_TRUE(std::filesystem::is_directory(*first));

    // A file written between the calls must survive the second call, so preparing an existing
    // folder never empties it.
    std::ofstream(*first / "marker") << "kept";
    auto second = prepare_data_dir("Corvana", environment);
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(std::filesystem::exists(*first / "marker"));
}

TEST(DataDir, AFileOfThatNameCountsAsPresent)
{
    TemporaryFolder folder;
    // A regular file where the folder should be is returned as success, neither replaced nor
    // refused.
    std::ofstream(folder.path() / "Corvana") << "not a folder";
    auto path
        = prepare_data_dir("Corvana", fixed_environment({ { "XDG_DATA_HOME", folder.path().native() } }));
    ASSERT_TRUE(path.ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST(DataDir, FallsBackToHomeAndCreatesTheBaseOnAFreshAccount)
{
    TemporaryFolder home;
    // The relative XDG_DATA_HOME is ignored, and the missing .local/share chain under the empty
    // home is created.
    auto path = prepare_data_dir("Corvana",
        fixed_environment({ { "HOME", home.path().native() }, { "XDG_DATA_HOME", "relative/ignored" } }));
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, home.path() / ".local/share/Corvana");
    EXPECT_TRUE(std::filesystem::is_directory(*path));
}

TEST(DataDir, ReportsTheFatalMessages)
{
    // With neither HOME nor XDG_DATA_HOME set there is no base to build on, which gives the fixed
    // message.
    auto no_home = prepare_data_dir("Corvana", fixed_environment({}));
    ASSERT_FALSE(no_home.ok());
    EXPECT_EQ(no_home.error(), "Failed to get data dirname");

    // A base that is a file, with a name that is not UTF-8.
    TemporaryFolder folder;
    std::filesystem::path const base = folder.path() / "not-a-folder-\xff";
    std::ofstream(base) << "file";
    auto refused = prepare_data_dir("Corvana", fixed_environment({ { "XDG_DATA_HOME", base.native() } }));
    ASSERT_FALSE(refused.ok());
    // The message names the full intended path even though the base itself is the file. The byte
    // 0xff, which is not valid UTF-8, appears in it as U+FFFD.
    EXPECT_EQ(refused.error(), "Can't create dir " + folder.path().native() + "/not-a-folder-\uFFFD/Corvana");
}

// The profile holds the cookies and the cache the sites' records: both folders are
// the user's alone, whether the program makes them or finds them open to others.
TEST(DataDir, TheProfileAndItsCacheAreTheUsersAlone)
{
    namespace fs = std::filesystem;
    auto const mode = [](fs::path const& path) {
        // Masks off everything but the permission bits, so 0700 can be compared directly.
        return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
    };
    // The first pass starts from a fresh home where the folders get created. The second finds them
    // already present at 0755, and they must still end at 0700.
    for (bool const there : { false, true }) {
        TemporaryFolder home;
        auto const environment = fixed_environment({ { "HOME", home.path().native() } });
        auto const data = home.path() / ".local/share/Corvana";
        auto const cache = home.path() / ".cache/Corvana";
        if (there) {
            for (auto const& folder : { data, cache }) {
                fs::create_directories(folder);
                fs::permissions(folder, fs::perms(0755));
            }
        }
        ASSERT_TRUE(prepare_data_dir("Corvana", environment).ok());
        prepare_cache_dir("Corvana", environment);
        EXPECT_EQ(web_cache_dir("Corvana", environment), cache);
        EXPECT_EQ(mode(data), 0700u) << there;
        EXPECT_EQ(mode(cache), 0700u) << there;
        if (!there) {
            // On a fresh home the .cache base made along the way is 0700 as well. When created up
            // front, its mode is left unchecked.
            EXPECT_EQ(mode(home.path() / ".cache"), 0700u);
        }
    }

    // Through a link the folder it leads to; a file in a folder's place stays as it is.
    TemporaryFolder base;
    fs::create_directory(base.path() / "elsewhere");
    fs::permissions(base.path() / "elsewhere", fs::perms(0755));
    // The data folder name is a symlink, and the permission change must land on its target.
    fs::create_directory_symlink(base.path() / "elsewhere", base.path() / "Corvana");
    std::ofstream(base.path() / "Other") << "a file";
    fs::permissions(base.path() / "Other", fs::perms(0644));
    auto const environment = fixed_environment(
        { { "XDG_DATA_HOME", base.path().native() }, { "XDG_CACHE_HOME", base.path().native() } });
    ASSERT_TRUE(prepare_data_dir("Corvana", environment).ok());
    prepare_cache_dir("Other", environment);
    EXPECT_EQ(mode(base.path() / "elsewhere"), 0700u);
    EXPECT_EQ(mode(base.path() / "Other"), 0644u);
    // With neither HOME nor XDG_CACHE_HOME there is no cache location, so web_cache_dir returns
    // nullopt.
    EXPECT_EQ(web_cache_dir("Corvana", fixed_environment({})), std::nullopt);
}

}
}
