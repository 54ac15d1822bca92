// The bytes of a page's file write as the program takes them from the web process: a
// sealed memfd, whose size the sender chooses.
#include "../unit/environment_fixture.h"
#include "platform/gtk/sealed_write.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace quarn::shell {
namespace {

// A sealed memfd of `size` bytes whose first bytes are `text`; the rest is a hole,
// which costs the sender no memory.
FileDescriptor sealed_memfd(std::string const& text, off_t size)
{
    FileDescriptor memfd(memfd_create("sealed-write-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_TRUE(memfd.valid());
    EXPECT_EQ(pwrite(memfd.get(), text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(ftruncate(memfd.get(), size), 0);
    EXPECT_EQ(fcntl(memfd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
    return memfd;
}

// The most memory that this process has held at once, in bytes.
std::uint64_t peak_memory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    }
    ADD_FAILURE() << "no VmHWM in /proc/self/status";
    return 0;
}

TEST(SealedWrite, WritesTheSealedBytes)
{
    testing::TemporaryFolder downloads;
    auto const written = write_sealed_file(downloads.path(), "note.txt", sealed_memfd("a note", 6));
    ASSERT_TRUE(written.ok()) << written.error();
    std::ifstream file(downloads.path() / "note.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "a note");
}

// A sparse memfd of 1 GiB is refused by its size before any of it is mapped: the
// program's memory does not grow by the file's size on the way to the refusal.
TEST(SealedWrite, AnOversizedMemfdIsRefusedBeforeItIsMapped)
{
    testing::TemporaryFolder downloads;
    auto const before = peak_memory();
    auto const written
        = write_sealed_file(downloads.path(), "huge.bin", sealed_memfd("huge", off_t(1) << 30));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(),
        "`huge.bin` is too large: 1073741824 bytes, and files of the Downloads folder are read and written "
        "up to 512 MiB");
    EXPECT_LT(peak_memory(), before + (std::uint64_t(128) << 20));
    EXPECT_FALSE(std::filesystem::exists(downloads.path() / "huge.bin"));
}

TEST(SealedWrite, UnsealedBytesAreRefused)
{
    testing::TemporaryFolder downloads;
    FileDescriptor memfd(memfd_create("sealed-write-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_EQ(write(memfd.get(), "x", 1), 1);
    auto const written = write_sealed_file(downloads.path(), "x.txt", std::move(memfd));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "malformed file write: the bytes are not sealed");
    EXPECT_FALSE(std::filesystem::exists(downloads.path() / "x.txt"));
}

}
}
