/*
 * Tests how file access is kept to entries directly inside the Downloads folder. scoped_entry_name
 * accepts a request only when it names such an entry. open_scoped_file and write_scoped_file read
 * and replace those entries within a size limit, and scoped_write_name judges a future write by
 * its size alone. read_scoped_file reads back through open_scoped_file and read_at. Cases vary by
 * platform through _WIN32 and windows_file_names.
 */
#include "core/downloads/download_names.h"
#include "core/downloads/downloads_scope.h"
#include "core/path_text.h"
#include "environment_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using testing::TemporaryFolder;

// Reads through plain streams, so contents are checked apart from the functions under test.
std::string read_text(std::filesystem::path const& path)
{
    std::ifstream file(path);
    return { std::istreambuf_iterator<char>(file), {} };
}

// The bytes of a file that open_scoped_file opens, up to its size then.
Result<std::vector<std::uint8_t>> read_scoped_file(std::filesystem::path const& downloads,
    std::string_view requested, std::size_t limit = max_scoped_file_size)
{
    // QUARN_TRY returns the error at once when opening fails.
    auto file = QUARN_TRY(open_scoped_file(downloads, requested, limit));
    // The buffer is sized from the size recorded when the file was opened. Reading fewer bytes
    // than that fails rather than returning a shorter vector.
    std::vector<std::uint8_t> bytes(file.size);
    if (QUARN_TRY(read_at(file.descriptor.get(), bytes.data(), bytes.size(), 0)) != bytes.size())
        return fail("short read");
    return bytes;
}

// Accepted are one-component names and absolute paths whose parent is the folder. Subfolders,
// "..", the folder itself, empty names and names with NUL are refused. On Linux names compare byte
// for byte, so "downloads" in lower case is refused. On Windows case is ignored, and
// drive-relative, UNC, stream, device and trailing-dot or trailing-space names are refused.
TEST(DownloadsScope, OnlyEntriesDirectlyInsideTheFolder)
{
    struct Case {
        std::string_view requested;
        std::optional<std::string_view> name;
    };
#ifdef _WIN32
    std::filesystem::path const downloads = "C:\\Users\\u\\Downloads";
    // Names that Windows reads as something else than an entry of the folder.
    Case const system_cases[] = {
        { "C:\\Users\\u\\Downloads\\report.pdf", "report.pdf" },
        { "C:/Users/u/Downloads/report.pdf", "report.pdf" },
        { "c:\\users\\U\\DOWNLOADS\\report.pdf", "report.pdf" },
        { "C:\\Users\\u\\Downloads\\sub\\report.pdf", std::nullopt },
        { "C:\\Users\\u\\Documents\\report.pdf", std::nullopt },
        { "sub\\report.pdf", std::nullopt },
        { "C:report.pdf", std::nullopt },
        { "\\\\server\\share\\report.pdf", std::nullopt },
        { "report.pdf:stream", std::nullopt },
        { "CON", std::nullopt },
        { "nul.txt", std::nullopt },
        { "report.pdf.", std::nullopt },
        { "report.pdf ", std::nullopt },
        { "what?.txt", std::nullopt },
    };
#else
    std::filesystem::path const downloads = "/home/u/Downloads";
    Case const system_cases[] = {
        { "/home/u/downloads/report.pdf", std::nullopt },
        { "back\\slash", "back\\slash" },
        { "CON", "CON" },
    };
#endif
    // The absolute paths below are absolute on Linux only; on Windows they are refused.
    auto const on_linux = windows_file_names ? std::nullopt : std::optional<std::string_view>("report.pdf");
    Case const cases[] = {
        { "report.pdf", "report.pdf" },
        { "/home/u/Downloads/report.pdf", on_linux },
        { "/home/u/Downloads/./report.pdf", on_linux },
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
    // Shared cases run first, then those of the platform being built.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(system_cases), std::end(system_cases));
    for (auto const& c : all) {
        auto name = scoped_entry_name(downloads, c.requested);
        if (c.name) {
            ASSERT_TRUE(name.ok()) << c.requested << ": " << name.error();
            EXPECT_EQ(*name, *c.name);
        } else {
            EXPECT_FALSE(name.ok()) << c.requested;
        }
    }
}

// A second write replaces the whole content: the single 'x' replaces all four earlier bytes.
TEST(DownloadsScope, WritesWholeFilesAndReadsThemBack)
{
    TemporaryFolder downloads;
    std::vector<std::uint8_t> const bytes { 'h', 'i', 0, 255 };
    ASSERT_TRUE(write_scoped_file(downloads.path(), "a.bin", bytes).ok());
    auto read = read_scoped_file(downloads.path(), path_to_utf8(downloads.path() / "a.bin"));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, bytes);

    ASSERT_TRUE(write_scoped_file(downloads.path(), "a.bin", { 'x' }).ok());
    EXPECT_EQ(read_text(downloads.path() / "a.bin"), "x");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads.path()), {}), 1);
}

// The limit is inclusive: 10 bytes read under a limit of 10 pass, and 11 are refused. The message
// gives the actual size and the limit.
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
    // The refused write left the old content and no second entry; a write of exactly 10 bytes then
    // succeeds.
    EXPECT_EQ(read_text(downloads.path() / "ten.bin"), "0123456789");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads.path()), {}), 2);
    ASSERT_TRUE(write_scoped_file(downloads.path(), "ten.bin", std::vector<std::uint8_t>(10, 'x'), 10).ok());
    EXPECT_EQ(read_text(downloads.path() / "ten.bin"), "xxxxxxxxxx");

    // Bytes that are not in memory yet are judged by their size alone, with the same
    // words, and beyond what any memory could hold.
    EXPECT_EQ(scoped_write_name(downloads.path(), "ten.bin", 10, 10).value(), "ten.bin");
    // 1 << 40 is 1099511627776 bytes, judged from the number alone without any buffer.
    auto const huge = scoped_write_name(downloads.path(), "ten.bin", std::uint64_t(1) << 40, 10);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(),
        "`ten.bin` is too large: 1099511627776 bytes, and files of the Downloads folder are read and "
        "written up to 10 bytes");
    // "../ten.bin" is refused by its name even though its size is within the limit.
    EXPECT_FALSE(scoped_write_name(downloads.path(), "../ten.bin", 1, 10).ok());
}

TEST(DownloadsScope, SymbolicLinksAndFoldersAreNotFollowed)
{
    TemporaryFolder root;
    auto const downloads = root.path() / "Downloads";
    std::filesystem::create_directories(downloads / "folder");
    // A folder is neither read nor written over; it stays a folder.
    EXPECT_FALSE(read_scoped_file(downloads, "folder").ok());
    EXPECT_FALSE(write_scoped_file(downloads, "folder", { 'x' }).ok());
    EXPECT_TRUE(std::filesystem::is_directory(downloads / "folder"));
#ifndef _WIN32
    // Links need a privilege on Windows; the Linux build checks the rule.
    std::ofstream(root.path() / "secret") << "secret";
    // The link points at a file outside the Downloads folder, and reading through it is refused.
    std::filesystem::create_symlink(root.path() / "secret", downloads / "link");
    EXPECT_FALSE(read_scoped_file(downloads, "link").ok());

    // Writing replaces the link itself; the file it pointed at is untouched.
    ASSERT_TRUE(write_scoped_file(downloads, "link", { 'x' }).ok());
    EXPECT_EQ(read_text(root.path() / "secret"), "secret");
    // Writing has replaced the link with a regular file of its own.
    EXPECT_FALSE(std::filesystem::is_symlink(downloads / "link"));
#endif
}

}
}
