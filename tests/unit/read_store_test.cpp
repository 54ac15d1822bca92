#include "core/bridge/read_store.h"

#include "core/bridge/upload_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

using Clock = ReadStore::Clock;
using Bytes = std::vector<std::uint8_t>;

Bytes counting(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

TEST(ReadStore, HandsAFileOverInPartsOnce)
{
    ReadStore store({ .lifetime = 60s, .part_size = 4, .max_bytes = 100 });
    auto const now = Clock::now();
    auto const token = store.hold(counting(10), now);
    ASSERT_TRUE(token) << token.error();
    EXPECT_TRUE(is_upload_token(*token));
    EXPECT_EQ(store.held_bytes(), 10u);

    Bytes whole;
    for (std::size_t offset : { 0, 4, 8 }) {
        auto part = store.part(*token, offset, now);
        ASSERT_TRUE(part) << part.error();
        EXPECT_EQ(part->last, offset == 8) << offset;
        whole.insert(whole.end(), part->bytes.begin(), part->bytes.end());
    }
    EXPECT_EQ(whole, counting(10));
    EXPECT_EQ(store.held_bytes(), 0u);
    EXPECT_THAT(store.part(*token, 0, now).error(), HasSubstr("unknown, read already or expired"));
}

TEST(ReadStore, AnEmptyFileIsOneEmptyPart)
{
    ReadStore store({});
    auto const token = store.hold({}, Clock::now()).value();
    auto const part = store.part(token, 0, Clock::now());
    ASSERT_TRUE(part) << part.error();
    EXPECT_TRUE(part->last);
    EXPECT_TRUE(part->bytes.empty());
}

TEST(ReadStore, RefusesPartsPastTheEndAndUnknownTokens)
{
    ReadStore store({ .lifetime = 60s, .part_size = 4, .max_bytes = 100 });
    auto const now = Clock::now();
    auto const token = store.hold(counting(8), now).value();
    EXPECT_THAT(store.part(token, 8, now).error(), HasSubstr("has no part at 8"));
    EXPECT_THAT(store.part(token, 9, now).error(), HasSubstr("has no part at 9"));
    EXPECT_FALSE(store.part(std::string(32, '0'), 0, now));
    // A refused part leaves the file as it was.
    EXPECT_EQ(store.part(token, 4, now).value().bytes, Bytes({ 4, 5, 6, 7 }));
}

TEST(ReadStore, FilesNobodyTakesExpireAndTheBytesHeldAreCapped)
{
    ReadStore store({ .lifetime = 10s, .part_size = 4, .max_bytes = 20 });
    auto const start = Clock::now();
    auto const first = store.hold(counting(12), start).value();
    EXPECT_THAT(store.hold(counting(9), start).error(), HasSubstr("would take more than"));
    auto const second = store.hold(counting(8), start);
    ASSERT_TRUE(second) << second.error();

    // Taking a part keeps a file for another lifetime; the other one goes.
    ASSERT_TRUE(store.part(first, 0, start + 9s));
    store.expire(start + 11s);
    EXPECT_EQ(store.held_bytes(), 12u);
    EXPECT_FALSE(store.part(*second, 0, start + 11s));
    EXPECT_TRUE(store.part(first, 4, start + 18s));
    store.expire(start + 29s);
    EXPECT_EQ(store.held_bytes(), 0u);
}

}
}
