/*
 * Tests how the program recognizes and cleans up its temporary download files. A table pins which
 * names count as temporary. AbandonedTemporaries plants files in a TemporaryFolder with backdated
 * modification times, then checks that a sweep with a 60 second quiet time deletes only regular
 * files that have a temporary name, are old enough and are not held by a writer. hold imitates
 * such a writer with each platform's own locking.
 */
#include "core/downloads/file_io.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace quarn {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(TemporaryFiles, NamesOfTheProgramsOwnTemporaryFiles)
{
    // Accepted names are a dot, the base name, a dot, sixteen lowercase hex digits and ".part", or
    // the dot and digits alone for a very long name. An extra dot, uppercase or non-hex digits,
    // fifteen digits, a dash, a missing leading dot or anything after .part each reject the name.
    struct Case {
        std::string_view name;
        bool temporary;
    } const cases[] = {
        { ".report.pdf.0123456789abcdef.part", true },
        { ".a.0000000000000000.part", true },
        { ".0123456789abcdef.part", true }, // the form for a very long name
        { ".with.dots.in.it.ffffffffffffffff.part", true },
        { "report.pdf.0123456789abcdef.part", false },
        { ".report.pdf.0123456789ABCDEF.part", false },
        { ".report.pdf.0123456789abcde.part", false },
        { ".report.pdf.0123456789abcdeg.part", false },
        { ".report.pdf-0123456789abcdef.part", false },
        { "..0123456789abcdef.part", false },
        { ".report.pdf.0123456789abcdef.part2", false },
        { ".report.pdf.part", false },
        { ".part", false },
        { "film.mkv.part", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_temporary_name(c.name), c.temporary) << c.name;
}

// Opens the file as another running writer holds its temporary file.
FileDescriptor hold(fs::path const& path)
{
#ifdef _WIN32
    // Write access is shared only for reading, so any other open that asks for write or delete
    // access fails while this handle lives.
    FileDescriptor held(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(held.valid());
#else
    FileDescriptor held(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A nonblocking exclusive flock, so the expectation fails instead of waiting if the lock is
    // taken; the lock lasts as long as the returned descriptor.
    EXPECT_EQ(flock(held.get(), LOCK_EX | LOCK_NB), 0);
#endif
    return held;
}

class AbandonedTemporaries : public ::testing::Test {
protected:
    fs::path plant(std::string const& name, std::chrono::seconds age = 1h)
    {
        auto const path = folder.path() / name;
        // The temporary ofstream is flushed and closed at the end of this statement, before the
        // time is set, so the write cannot move the time again.
        std::ofstream(path) << "half a file";
        // Backdated by age, one hour by default, which is well past the sweep's 60 seconds.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (auto const& entry : fs::directory_iterator(folder.path()))
            found.insert(entry.path().filename().string());
        return found;
    }
    // Sweeps with a quiet time of 60 seconds and returns how many files were removed.
    std::size_t sweep() { return remove_abandoned_temporaries(open_folder(folder.path()).value(), 60s); }

    testing::TemporaryFolder folder;
};

TEST_F(AbandonedTemporaries, OnlyUnlockedQuietTemporaryFilesGo)
{
    plant(".old.bin.0123456789abcdef.part");
    plant(".0123456789abcdef.part");
    // Five seconds old, under the 60 second quiet time, so it stays.
    plant(".fresh.bin.0123456789abcdef.part", 5s);
    plant("kept.txt");
    // The uppercase F makes this name not temporary.
    plant(".kept.txt.0123456789abcdeF.part");
    // A directory with a temporary name stays; the count of 2 below fits only if it is not
    // removed.
    fs::create_directory(folder.path() / ".folder.0123456789abcdef.part");
    std::set<std::string> kept { ".busy.bin.fedcba9876543210.part", ".folder.0123456789abcdef.part",
        ".fresh.bin.0123456789abcdef.part", ".kept.txt.0123456789abcdeF.part", "kept.txt" };
#ifndef _WIN32
    // The link has a temporary name and its target is an hour old, yet both stay.
    fs::create_symlink(plant("target.txt"), folder.path() / ".link.0123456789abcdef.part");
    kept.insert({ ".link.0123456789abcdef.part", "target.txt" });
#endif
    // held must outlive the sweep; this file is old and has a temporary name, so only the lock
    // keeps it.
    auto const held = hold(plant(".busy.bin.fedcba9876543210.part"));

    // Only .old.bin.0123456789abcdef.part and the long-name form .0123456789abcdef.part are
    // removed.
    EXPECT_EQ(sweep(), 2u);
    EXPECT_EQ(names(), kept);
}

TEST_F(AbandonedTemporaries, AFileBeingWrittenIsLockedUntilItsWriterLetsGo)
{
    auto const opened = open_folder(folder.path()).value();
    auto created = create_temporary(opened, "report.pdf", FileUse::User);
    ASSERT_TRUE(created.ok()) << created.error();
    auto [file, name] = std::move(created).value();
    EXPECT_TRUE(is_temporary_name(name)) << name;
    // A sweep that asks for no quiet time, as for a writer that has waited on a slow
    // server for longer than the sweep's minute: only the writer's hold keeps the file.
    EXPECT_EQ(remove_abandoned_temporaries(opened, 0s), 0u);
    EXPECT_TRUE(names().contains(name));
    // Replacing the descriptor with an empty one releases the writer's hold, after which the same
    // zero quiet-time sweep removes the file.
    file = FileDescriptor();
    EXPECT_EQ(remove_abandoned_temporaries(opened, 0s), 1u);
    EXPECT_TRUE(names().empty());
}

}
}
