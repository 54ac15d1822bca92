#include "core/downloads/downloads_scope.h"
#include "environment_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quarn {
namespace {

using testing::TemporaryFolder;

std::string read_text(std::filesystem::path const& path)
{
    std::ifstream file(path);
    return { std::istreambuf_iterator<char>(file), {} };
}

// The bytes of a file that open_scoped_file opens, up to its size then.
Result<std::vector<std::uint8_t>> read_scoped_file(std::filesystem::path const& downloads,
    std::string_view requested, std::size_t limit = max_scoped_file_size)
{
    auto file = QUARN_TRY(open_scoped_file(downloads, requested, limit));
    std::vector<std::uint8_t> bytes(file.size);
    if (read(file.descriptor.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return fail("short read");
    return bytes;
}

TEST(DownloadsScope, OnlyEntriesDirectlyInsideTheFolder)
{
    std::filesystem::path const downloads = "/home/u/Downloads";
    struct Case {
        std::string_view requested;
        std::optional<std::string_view> name;
    } const cases[] = {
        { "report.pdf", "report.pdf" },
        { "/home/u/Downloads/report.pdf", "report.pdf" },
        { "/home/u/Downloads/./report.pdf", "report.pdf" },
        { ".hidden", ".hidden" },
        { "sub/report.pdf", std::nullopt },
        { "/home/u/Downloads/sub/report.pdf", std::nullopt },
        { "/home/u/Downloads/../.bashrc", std::nullopt },
        { "../.bashrc", std::nullopt },
        { "/etc/passwd", std::nullopt },
        { "/home/u/Downloads", std::nullopt },
        { "/home/u/Downloads/", std::nullopt },
        { "..", std::nullopt },
        { ".", std::nullopt },
        { "", std::nullopt },
        { std::string_view("a\0b", 3), std::nullopt },
    };
    for (auto const& c : cases) {
        auto name = scoped_entry_name(downloads, c.requested);
        if (c.name) {
            ASSERT_TRUE(name.ok()) << c.requested << ": " << name.error();
            EXPECT_EQ(*name, *c.name);
        } else {
            EXPECT_FALSE(name.ok()) << c.requested;
        }
    }
}

TEST(DownloadsScope, WritesWholeFilesAndReadsThemBack)
{
    TemporaryFolder downloads;
    std::vector<std::uint8_t> const bytes { 'h', 'i', 0, 255 };
    ASSERT_TRUE(write_scoped_file(downloads.path(), "a.bin", bytes).ok());
    auto read = read_scoped_file(downloads.path(), (downloads.path() / "a.bin").native());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, bytes);

    ASSERT_TRUE(write_scoped_file(downloads.path(), "a.bin", { 'x' }).ok());
    EXPECT_EQ(read_text(downloads.path() / "a.bin"), "x");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads.path()), {}), 1);
}

TEST(DownloadsScope, FilesAboveTheLimitAreRefusedWhole)
{
    TemporaryFolder downloads;
    std::ofstream(downloads.path() / "ten.bin") << "0123456789";
    std::ofstream(downloads.path() / "eleven.bin") << "0123456789A";

    auto const at_limit = read_scoped_file(downloads.path(), "ten.bin", 10);
    ASSERT_TRUE(at_limit.ok()) << at_limit.error();
    EXPECT_EQ(at_limit->size(), 10u);
    auto const over = read_scoped_file(downloads.path(), "eleven.bin", 10);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(),
        "`eleven.bin` is too large: 11 bytes, and files of the Downloads folder are read and written up to "
        "10 bytes");

    // A write over the limit leaves the entry as it was and nothing beside it.
    auto const written
        = write_scoped_file(downloads.path(), "ten.bin", std::vector<std::uint8_t>(11, 'x'), 10);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(),
        "`ten.bin` is too large: 11 bytes, and files of the Downloads folder are read and written up to 10 "
        "bytes");
    EXPECT_EQ(read_text(downloads.path() / "ten.bin"), "0123456789");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads.path()), {}), 2);
    ASSERT_TRUE(write_scoped_file(downloads.path(), "ten.bin", std::vector<std::uint8_t>(10, 'x'), 10).ok());
    EXPECT_EQ(read_text(downloads.path() / "ten.bin"), "xxxxxxxxxx");
}

TEST(DownloadsScope, SymbolicLinksAndFoldersAreNotFollowed)
{
    TemporaryFolder root;
    auto const downloads = root.path() / "Downloads";
    std::filesystem::create_directories(downloads / "folder");
    std::ofstream(root.path() / "secret") << "secret";
    std::filesystem::create_symlink(root.path() / "secret", downloads / "link");

    EXPECT_FALSE(read_scoped_file(downloads, "link").ok());
    EXPECT_FALSE(read_scoped_file(downloads, "folder").ok());
    EXPECT_FALSE(write_scoped_file(downloads, "folder", { 'x' }).ok());

    // Writing replaces the link itself; the file it pointed at is untouched.
    ASSERT_TRUE(write_scoped_file(downloads, "link", { 'x' }).ok());
    EXPECT_EQ(read_text(root.path() / "secret"), "secret");
    EXPECT_FALSE(std::filesystem::is_symlink(downloads / "link"));
}

}
}
