/*
 * Tests the store that holds opened files for the page to read in parts by token. hold registers a
 * file and returns a token, and part gives the slice at an offset, marking the last one. read_part
 * reads that slice, and expire closes files whose lifetime has run out since their last use.
 * Handing over the last part releases the file, and the store refuses new files beyond its cap.
 */
#include "core/bridge/read_store.h"

#include "core/bridge/upload_store.h"
#include "environment_fixture.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

using Clock = ReadStore::Clock;
using Bytes = std::vector<std::uint8_t>;

// Byte i holds i modulo 256, so a misplaced or repeated part shows up in the comparison.
Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// A file of `bytes` in a folder of its own, opened as the page's reads open it.
class HeldFile {
public:
    explicit HeldFile(Bytes const& bytes)
        : m_path(m_folder.path() / "file.bin")
    {
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    OpenFile open() const
    {
        // Unwraps open_folder's result and then both layers that open_regular_file returns; the
        // test assumes each step succeeds.
        return std::move(open_regular_file(open_folder(m_folder.path()).value(), "file.bin").value().value());
    }
    std::filesystem::path const& path() const { return m_path; }

private:
    testing::TemporaryFolder m_folder;
    std::filesystem::path m_path;
};

TEST(ReadStore, HandsAFileOverInPartsOnce)
{
    HeldFile const file(counting(10));
    ReadStore store({ .lifetime = 60s, .part_size = 4, .max_files = 4 });
    auto const now = Clock::now();
    auto const token = store.hold(file.open(), now);
    ASSERT_TRUE(token) << token.error();
    EXPECT_TRUE(is_upload_token(*token));

    Bytes whole;
    // With part_size 4 and 10 bytes, the parts start at 0, 4 and 8. The last part holds only bytes
    // 8 and 9 and is the only one marked last.
    for (std::size_t offset : { 0, 4, 8 }) {
        auto part = store.part(*token, offset, now);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->last, offset == 8) << offset;
        auto bytes = read_part(*part);
        ASSERT_TRUE(bytes) << bytes.error();
        whole.insert(whole.end(), bytes->begin(), bytes->end());
    }
    EXPECT_EQ(whole, counting(10));
    EXPECT_EQ(store.held_files(), 0u);
    EXPECT_THAT(store.part(*token, 0, now).error(), HasSubstr("unknown, read already or expired"));
}

TEST(ReadStore, AnEmptyFileIsOneEmptyPart)
{
    HeldFile const file({});
    ReadStore store({});
    auto const token = store.hold(file.open(), Clock::now()).value();
    auto const part = store.part(token, 0, Clock::now());
    ASSERT_TRUE(part) << part.error();
    EXPECT_TRUE(part->last);
    EXPECT_TRUE(read_part(*part).value().empty());
}

TEST(ReadStore, RefusesPartsPastTheEndUnknownTokensAndAFileThatShrank)
{
    HeldFile const file(counting(8));
    ReadStore store({ .lifetime = 60s, .part_size = 4, .max_files = 4 });
    auto const now = Clock::now();
    auto const token = store.hold(file.open(), now).value();
    // With 8 bytes and parts of 4, the valid offsets are 0 and 4. Offset 8 is the end and is
    // refused rather than given as an empty last part.
    EXPECT_THAT(store.part(token, 8, now).error(), HasSubstr("has no part at 8"));
    EXPECT_THAT(store.part(token, 9, now).error(), HasSubstr("has no part at 9"));
    EXPECT_FALSE(store.part(std::string(32, '0'), 0, now));
    // A refused part leaves the file as it was.
    EXPECT_EQ(read_part(store.part(token, 0, now).value()).value(), Bytes({ 0, 1, 2, 3 }));

    // Bytes that are gone since the file was opened are an error, not zeros.
    std::filesystem::resize_file(file.path(), 6);
    // Once the file is cut to 6 bytes, the part at 4 still expects 4 bytes but only 2 remain, and
    // read_part reports this instead of padding.
    auto const shrunk = read_part(store.part(token, 4, now).value());
    ASSERT_FALSE(shrunk);
    EXPECT_EQ(shrunk.error(), "The file became shorter while it was read");
}

TEST(ReadStore, FilesNobodyTakesCloseAndOpenFilesAreCapped)
{
    HeldFile const file(counting(12));
    ReadStore store({ .lifetime = 10s, .part_size = 4, .max_files = 2 });
    auto const start = Clock::now();
    auto const first = store.hold(file.open(), start).value();
    auto const second = store.hold(file.open(), start);
    ASSERT_TRUE(second) << second.error();
    EXPECT_THAT(store.hold(file.open(), start).error(), HasSubstr("Too many files are being read at once"));

    // Taking a part keeps a file for another lifetime; the other one goes.
    ASSERT_TRUE(store.part(first, 0, start + 9s));
    store.expire(start + 11s);
    EXPECT_EQ(store.held_files(), 1u);
    EXPECT_FALSE(store.part(*second, 0, start + 11s));
    EXPECT_TRUE(store.part(first, 4, start + 18s));
    store.expire(start + 29s);
    EXPECT_EQ(store.held_files(), 0u);
}

}
}
