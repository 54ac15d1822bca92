#include "core/downloads/download_names.h"
#include "core/downloads/pending_file.h"
#include "core/path_text.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace quarn {
namespace {

namespace fs = std::filesystem;

class PendingFiles : public ::testing::Test {
protected:
    // Every entry of the folder: a file's content, "<folder>" or "<link to ...>".
    std::map<std::string, std::string> entries() const
    {
        std::map<std::string, std::string> found;
        for (auto const& entry : fs::directory_iterator(folder.path())) {
            std::string& shown = found[path_to_name(entry.path().filename())];
            if (entry.is_symlink()) {
                shown = "<link to " + path_to_name(fs::read_symlink(entry.path())) + ">";
            } else if (entry.is_directory()) {
                shown = "<folder>";
            } else {
                std::ifstream file(entry.path(), std::ios::binary);
                shown = { std::istreambuf_iterator<char>(file), {} };
            }
        }
        return found;
    }
    void put(std::string const& name, std::string const& content)
    {
        std::ofstream(folder.path() / path_from_utf8(name), std::ios::binary) << content;
    }
    PendingFile pending(std::string name, std::string_view content)
    {
        auto file = PendingFile::create(folder.path(), std::move(name), FileUse::User);
        EXPECT_TRUE(file.ok()) << file.error();
        auto written = file->write(content);
        EXPECT_TRUE(written.ok()) << written.error();
        return std::move(file).value();
    }

    testing::TemporaryFolder folder;
};

TEST_F(PendingFiles, NothingShowsUnderTheNameBeforePlacementAndADroppedFileLeavesNothing)
{
    {
        auto file = pending("report.pdf", "half");
        auto const listed = entries();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_TRUE(is_temporary_name(listed.begin()->first)) << listed.begin()->first;
        EXPECT_EQ(listed.begin()->second, "half");
        EXPECT_EQ(file.temporary_path(), folder.path() / listed.begin()->first);
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(PendingFiles, PlacementTakesTheFirstFreeNameAndReplacesNothing)
{
    {
        auto file = pending("a.pdf", "first");
        EXPECT_EQ(file.place_under_free_name().value(), "a.pdf");
    }
    // Anything under a name makes it taken: a file, a folder, a link that leads nowhere.
    fs::create_directory(folder.path() / "a-1.pdf");
#ifdef _WIN32
    // Links need a privilege on Windows; the Linux build checks them.
    put("a-2.pdf", "in the way");
    std::string const third = "in the way";
#else
    fs::create_symlink(folder.path() / "nowhere", folder.path() / "a-2.pdf");
    std::string const third = "<link to " + (folder.path() / "nowhere").native() + ">";
#endif
    put("a-4.pdf", "later in the chain");
    auto file = pending("a.pdf", "second");
    auto placed = file.place_under_free_name();
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(*placed, "a-3.pdf");
    EXPECT_EQ(entries(),
        (std::map<std::string, std::string> { { "a.pdf", "first" }, { "a-1.pdf", "<folder>" },
            { "a-2.pdf", third }, { "a-3.pdf", "second" }, { "a-4.pdf", "later in the chain" } }));
}

TEST_F(PendingFiles, OverlappingFilesOfOneNameEndUpUnderTwoNames)
{
    auto first = pending("same.bin", "1");
    auto second = pending("same.bin", "2");
    EXPECT_EQ(second.place_under_free_name().value(), "same.bin");
    EXPECT_EQ(first.place_under_free_name().value(), "same-1.bin");
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "same.bin", "2" }, { "same-1.bin", "1" } }));
}

// A web view writes its download itself and moves the finished file onto the path it
// was given; the pending file then places it like any other.
TEST_F(PendingFiles, AWriterOfItsOwnReachesTheFileOnceLetIn)
{
    auto file = pending("web.bin", "");
    put("finished.tmp", "from the web view");
#ifdef _WIN32
    // Windows moves nothing onto a file that is held open.
    std::error_code held;
    fs::rename(folder.path() / "finished.tmp", file.temporary_path(), held);
    EXPECT_TRUE(held);
#endif
    file.release_for_writer();
    fs::rename(folder.path() / "finished.tmp", file.temporary_path());
    EXPECT_FALSE(file.write("more").ok());
    EXPECT_EQ(file.place_under_free_name().value(), "web.bin");
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "web.bin", "from the web view" } }));

    // Dropped unplaced, it still takes the file with it.
    {
        auto dropped = pending("web.bin", "");
        dropped.release_for_writer();
        std::ofstream(dropped.temporary_path(), std::ios::binary) << "written by its path";
    }
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "web.bin", "from the web view" } }));
}

TEST_F(PendingFiles, ReplaceSwapsTheWholeFileAtOnce)
{
    put("state", "old");
    auto file = pending("state", "new");
    EXPECT_EQ(entries().at("state"), "old");
    auto replaced = file.replace();
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "state", "new" } }));

    ASSERT_TRUE(replace_file(folder.path(), "fresh", "made", FileUse::Program).ok());
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "fresh", "made" }, { "state", "new" } }));
}

#ifndef _WIN32
// Under the program's private umask its own files and folders are the user's alone,
// and what it saves for the user has the permissions of the user's own umask.
TEST_F(PendingFiles, FilesForTheUserFollowTheirUmaskAndTheProgramsOwnAreTheUsersAlone)
{
    keep_own_files_private();
    auto const mode = [](fs::path const& path) {
        return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
    };
    unsigned const user_file = 0666 & ~user_umask();
    unsigned const user_folder = 0777 & ~user_umask();

    auto placed = pending("report.pdf", "saved").place_under_free_name();
    ASSERT_TRUE(placed.ok()) << placed.error();
    EXPECT_EQ(mode(folder.path() / "report.pdf"), user_file);
    // A writer of its own that puts a file of its making in the temporary file's place.
    auto written = pending("download.bin", "");
    auto const made = written.temporary_path().string() + ".new";
    std::ofstream(made) << "the web view's";
    fs::permissions(made, fs::perms(0600));
    fs::rename(made, written.temporary_path());
    ASSERT_TRUE(written.place_under_free_name().ok());
    EXPECT_EQ(mode(folder.path() / "download.bin"), user_file);
    ASSERT_TRUE(replace_file(folder.path(), "state", "own", FileUse::Program).ok());
    EXPECT_EQ(mode(folder.path() / "state"), 0600u);
    ASSERT_TRUE(replace_file(folder.path(), "page.txt", "written", FileUse::User).ok());
    EXPECT_EQ(mode(folder.path() / "page.txt"), user_file);

    fs::create_directory(folder.path() / "there");
    fs::permissions(folder.path() / "there", fs::perms(0750));
    ASSERT_TRUE(create_folders(folder.path() / "there" / "Downloads" / "new", FileUse::User).ok());
    EXPECT_EQ(mode(folder.path() / "there"), 0750u) << "a folder that was there changed";
    EXPECT_EQ(mode(folder.path() / "there" / "Downloads"), user_folder);
    EXPECT_EQ(mode(folder.path() / "there" / "Downloads" / "new"), user_folder);
    ASSERT_TRUE(create_folders(folder.path() / "own", FileUse::Program).ok());
    EXPECT_EQ(mode(folder.path() / "own"), 0700u);
    auto const not_a_folder = create_folders(folder.path() / "report.pdf", FileUse::User);
    ASSERT_FALSE(not_a_folder.ok());
    EXPECT_EQ(not_a_folder.error(), "it is not a folder");
    umask(static_cast<mode_t>(user_umask()));
}
#endif

// Large files are written in steps that are sent to the disk as they go: writes of
// any size, across and along the steps' bounds, keep every byte in its place.
TEST_F(PendingFiles, WritesOfAnySizeKeepEveryByteInPlace)
{
    std::string expected;
    auto file = PendingFile::create(folder.path(), "large.bin", FileUse::User);
    ASSERT_TRUE(file.ok()) << file.error();
    for (std::size_t const size : { std::size_t(3 << 20) + 1, std::size_t(5 << 20) - 1, std::size_t(1),
             std::size_t(17 << 20), std::size_t(0), std::size_t(8 << 20) }) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            piece[i] = static_cast<char>((expected.size() + i) * 7 / 3);
        ASSERT_TRUE(file->write(piece).ok());
        expected += piece;
    }
    ASSERT_TRUE(file->replace().ok());
    EXPECT_TRUE(entries().at("large.bin") == expected);
}

// Names that Windows can't keep as they are land under the name the page is told,
// and the free-name rule compares them as the file system does: without regard to
// letter case on Windows.
TEST_F(PendingFiles, SavedNamesAreTheNamesOnDisk)
{
    put("report.pdf", "taken");
    struct Case {
        std::string_view requested;
        std::string_view linux_name;
        std::string_view windows_name;
    } const cases[] = {
        { "REPORT.PDF", "REPORT.PDF", "REPORT-1.PDF" },
        { "CON.txt", "CON.txt", "CON_.txt" },
        { "lpt1", "lpt1", "lpt1_" },
        { "a<b>c:d|e?f*.txt", "a<b>c:d|e?f*.txt", "a_b_c_d_e_f_.txt" },
        { "quote\"d.txt", "quote\"d.txt", "quote_d.txt" },
        { "trailing. . ", "trailing. . ", "trailing" },
        { "\xe4\xb8\x8b\xe8\xbd\xbd.txt", "\xe4\xb8\x8b\xe8\xbd\xbd.txt", "\xe4\xb8\x8b\xe8\xbd\xbd.txt" },
    };
    for (auto const& c : cases) {
        std::string_view const expected = windows_file_names ? c.windows_name : c.linux_name;
        auto file = pending_download(folder.path(), c.requested);
        ASSERT_TRUE(file.ok()) << c.requested << ": " << file.error();
        ASSERT_TRUE(file->write(c.requested).ok());
        auto const placed = file->place_under_free_name();
        ASSERT_TRUE(placed.ok()) << c.requested << ": " << placed.error();
        EXPECT_EQ(*placed, expected) << c.requested;
        EXPECT_EQ(entries()[std::string(expected)], c.requested);
    }
    EXPECT_EQ(entries().size(), std::size(cases) + 1);
}

#ifndef _WIN32
// Runs `body` with the size of the files this process writes limited to `bytes`: a
// write beyond it fails part way with EFBIG, as on a disk that fills up.
template<typename Body>
void with_file_size_limit(rlim_t bytes, Body body)
{
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    auto const previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = bytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous_handler);
}

TEST_F(PendingFiles, AWriteThatFailsMidwayLeavesNothingUnderAFinalName)
{
    put("big.bin", "earlier");
    {
        auto file = pending("big.bin", std::string(600, 'a'));
        with_file_size_limit(1000, [&] {
            auto const written = file.write(std::string(600, 'b'));
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error(), "Can't write `big.bin`: File too large");
        });
        // Given up after the failure, as every user of a pending file does.
    }
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "big.bin", "earlier" } }));

    with_file_size_limit(1000, [&] {
        auto const replaced
            = replace_file(folder.path(), "big.bin", std::string(1200, 'c'), FileUse::Program);
        ASSERT_FALSE(replaced.ok());
        EXPECT_EQ(replaced.error(), "Can't write `big.bin`: File too large");
    });
    EXPECT_EQ(entries(), (std::map<std::string, std::string> { { "big.bin", "earlier" } }));
}

#endif

}
}
