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

    std::ofstream(*first / "marker") << "kept";
    auto second = prepare_data_dir("Corvana", environment);
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(std::filesystem::exists(*first / "marker"));
}

TEST(DataDir, AFileOfThatNameCountsAsPresent)
{
    TemporaryFolder folder;
    std::ofstream(folder.path() / "Corvana") << "not a folder";
    auto path
        = prepare_data_dir("Corvana", fixed_environment({ { "XDG_DATA_HOME", folder.path().native() } }));
    ASSERT_TRUE(path.ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST(DataDir, FallsBackToHomeAndCreatesTheBaseOnAFreshAccount)
{
    TemporaryFolder home;
    auto path = prepare_data_dir("Corvana",
        fixed_environment({ { "HOME", home.path().native() }, { "XDG_DATA_HOME", "relative/ignored" } }));
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, home.path() / ".local/share/Corvana");
    EXPECT_TRUE(std::filesystem::is_directory(*path));
}

TEST(DataDir, ReportsTheFatalMessages)
{
    auto no_home = prepare_data_dir("Corvana", fixed_environment({}));
    ASSERT_FALSE(no_home.ok());
    EXPECT_EQ(no_home.error(), "Failed to get data dirname");

    // A base that is a file, with a name that is not UTF-8.
    TemporaryFolder folder;
    std::filesystem::path const base = folder.path() / "not-a-folder-\xff";
    std::ofstream(base) << "file";
    auto refused = prepare_data_dir("Corvana", fixed_environment({ { "XDG_DATA_HOME", base.native() } }));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Can't create dir " + folder.path().native() + "/not-a-folder-\uFFFD/Corvana");
}

}
}
