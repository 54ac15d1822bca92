/*
 * Tests how the Downloads folder is found. parse_user_dirs_download reads the XDG_DOWNLOAD_DIR
 * entry from the text of a user-dirs file, given the home path. ensure_downloads_dir resolves the
 * folder from an environment and creates it. It uses XDG_CONFIG_HOME/user-dirs.dirs when that file
 * exists and otherwise falls back to HOME/Downloads.
 */
#include "core/downloads/downloads_dir.h"
#include "environment_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using testing::fixed_environment;
using testing::TemporaryFolder;

// $HOME expands only as a whole prefix followed by a slash, so "$HOMEX/y" is refused. The last
// matching entry wins. The home folder itself, relative paths, unterminated quotes and other keys
// give no folder.
TEST(DownloadsDir, ReadsTheUserDirsFile)
{
    struct Case {
        std::string_view text;
        std::optional<std::string_view> expected;
    } const cases[] = {
        { "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/u/Downloads" },
        { "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
            "/home/u/Téléchargements" },
        { "  XDG_DOWNLOAD_DIR = \"/srv/drop\"  \n", "/srv/drop" },
        { "XDG_DOWNLOAD_DIR=\"$HOME/With \\\"Quotes\\\"\"", "/home/u/With \"Quotes\"" },
        { "XDG_DOWNLOAD_DIR=\"/first\"\nXDG_DOWNLOAD_DIR=\"/second\"\n", "/second" },
        { "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt }, // the home folder itself: not configured
        { "XDG_DOWNLOAD_DIR=\"$HOME\"\n", std::nullopt },
        { "XDG_DOWNLOAD_DIR=relative/path\n", std::nullopt },
        { "XDG_DOWNLOAD_DIR=\"relative/path\"\n", std::nullopt },
        { "XDG_DOWNLOAD_DIR=\"$HOMEX/y\"\n", std::nullopt },
        { "XDG_DOWNLOAD_DIR=\"/unterminated\n", std::nullopt },
        { "XDG_DOWNLOAD_DIRECTORY=\"/other\"\n", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto path = parse_user_dirs_download(c.text, "/home/u");
        if (c.expected)
            EXPECT_EQ(path, std::filesystem::path(*c.expected)) << c.text;
        else
            EXPECT_FALSE(path) << c.text << " gave " << path->native();
    }
}

TEST(DownloadsDir, FallsBackToHomeDownloadsAndCreatesIt)
{
    TemporaryFolder home;
    auto environment = fixed_environment({ { "HOME", home.path().native() } });
    auto path = ensure_downloads_dir(environment);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, home.path() / "Downloads");
    EXPECT_TRUE(std::filesystem::is_directory(*path));

    // The second lookup points XDG_CONFIG_HOME at this folder, so the file written here decides
    // the result over the HOME/Downloads fallback.
    std::filesystem::create_directories(home.path() / "config");
    std::ofstream(home.path() / "config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/In/Here\"\n";
    auto configured = ensure_downloads_dir(fixed_environment(
        { { "HOME", home.path().native() }, { "XDG_CONFIG_HOME", (home.path() / "config").native() } }));
    ASSERT_TRUE(configured.ok());
    EXPECT_EQ(*configured, home.path() / "In/Here");
    EXPECT_TRUE(std::filesystem::is_directory(*configured));
}

TEST(DownloadsDir, FailsClearlyWithoutAHomeOrWhenAFileIsInTheWay)
{
    // Without HOME there is no place to fall back to, so the lookup fails.
    EXPECT_FALSE(ensure_downloads_dir(fixed_environment({})).ok());
    TemporaryFolder home;
    // A regular file named Downloads prevents the folder from being created, and the error must
    // name it.
    std::ofstream(home.path() / "Downloads") << "a file";
    auto blocked = ensure_downloads_dir(fixed_environment({ { "HOME", home.path().native() } }));
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("Downloads"), std::string::npos);
}

}
}
