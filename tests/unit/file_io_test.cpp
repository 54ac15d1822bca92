#include "core/downloads/file_io.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(TemporaryFiles, NamesOfTheProgramsOwnTemporaryFiles)
{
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

class AbandonedTemporaries : public ::testing::Test {
protected:
    fs::path plant(std::string const& name, std::chrono::seconds age = 1h)
    {
        auto const path = folder.path() / name;
        std::ofstream(path) << "half a file";
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (auto const& entry : fs::directory_iterator(folder.path()))
            found.insert(entry.path().filename().native());
        return found;
    }
    std::size_t sweep()
    {
        return remove_abandoned_temporaries(open_folder(folder.path()).value().get(), 60s);
    }

    testing::TemporaryFolder folder;
};

TEST_F(AbandonedTemporaries, OnlyUnlockedQuietTemporaryFilesGo)
{
    plant(".old.bin.0123456789abcdef.part");
    plant(".0123456789abcdef.part");
    plant(".fresh.bin.0123456789abcdef.part", 5s);
    plant("kept.txt");
    plant(".kept.txt.0123456789abcdeF.part");
    fs::create_directory(folder.path() / ".folder.0123456789abcdef.part");
    fs::create_symlink(plant("target.txt"), folder.path() / ".link.0123456789abcdef.part");
    auto const busy = plant(".busy.bin.fedcba9876543210.part");
    FileDescriptor held(open(busy.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(held.get(), LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(sweep(), 2u);
    EXPECT_EQ(names(),
        (std::set<std::string> { ".busy.bin.fedcba9876543210.part", ".folder.0123456789abcdef.part",
            ".fresh.bin.0123456789abcdef.part", ".kept.txt.0123456789abcdeF.part",
            ".link.0123456789abcdef.part", "kept.txt", "target.txt" }));
}

TEST_F(AbandonedTemporaries, AFileBeingWrittenIsLockedUntilItsWriterLetsGo)
{
    auto folder_fd = open_folder(folder.path()).value();
    auto created = create_temporary(folder_fd.get(), "report.pdf");
    ASSERT_TRUE(created.ok()) << created.error();
    auto [file, name] = std::move(created).value();
    EXPECT_TRUE(is_temporary_name(name)) << name;
    // Quiet for long enough, as a writer that waits on a slow server is.
    fs::last_write_time(folder.path() / name, fs::file_time_type::clock::now() - 1h);
    EXPECT_EQ(sweep(), 0u);
    EXPECT_TRUE(names().contains(name));
    file = FileDescriptor();
    EXPECT_EQ(sweep(), 1u);
    EXPECT_TRUE(names().empty());
}

}
}
