#include "util/upload_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

using Clock = UploadStore::Clock;
using Bytes = std::vector<std::uint8_t>;

std::string token(char digit)
{
    return std::string(32, digit);
}

TEST(UploadStore, TokensAreExactly32LowercaseHexDigits)
{
    struct Case {
        std::string text;
        bool token;
    };
    for (auto const& [text, expected] : std::vector<Case> {
             { "0123456789abcdef0123456789abcdef", true },
             { std::string(32, 'f'), true },
             { "0123456789ABCDEF0123456789abcdef", false },
             { std::string(31, 'a'), false },
             { std::string(33, 'a'), false },
             { std::string(31, 'a') + "g", false },
             { std::string(31, 'a') + "/", false },
             { std::string(31, 'a') + '\0', false },
             { "", false },
         })
        EXPECT_EQ(is_upload_token(text), expected) << text;
}

TEST(UploadStore, BytesAreClaimedOnceAndOnlyWhenComplete)
{
    UploadStore store({});
    auto const now = Clock::now();
    ASSERT_TRUE(store.reserve(token('a'), 3, now).ok());
    auto early = store.claim(token('a'), now);
    ASSERT_FALSE(early.ok());
    EXPECT_THAT(early.error(), HasSubstr("has not arrived yet"));

    ASSERT_TRUE(store.complete(token('a'), Bytes { 1, 2, 3 }, now).ok());
    auto claimed = store.claim(token('a'), now);
    ASSERT_TRUE(claimed.ok()) << claimed.error();
    EXPECT_EQ(*claimed, (Bytes { 1, 2, 3 }));

    for (char digit : { 'a', 'b' }) {
        auto again = store.claim(token(digit), now);
        ASSERT_FALSE(again.ok()) << digit;
        EXPECT_EQ(again.error(),
            "No uploaded bytes under the token " + token(digit) + ": it is unknown, used already or expired");
    }
    EXPECT_EQ(store.held_bytes(), 0u);
    EXPECT_EQ(store.held_uploads(), 0u);
}

TEST(UploadStore, ATokenTakesOneUploadAndAMalformedOneNone)
{
    UploadStore store({});
    auto const now = Clock::now();
    ASSERT_TRUE(store.reserve(token('a'), 1, now).ok());
    EXPECT_FALSE(store.reserve(token('a'), 1, now).ok());
    ASSERT_TRUE(store.complete(token('a'), Bytes { 7 }, now).ok());
    EXPECT_FALSE(store.reserve(token('a'), 1, now).ok());
    EXPECT_FALSE(store.complete(token('a'), Bytes { 8 }, now).ok());
    EXPECT_EQ(*store.claim(token('a'), now), Bytes { 7 });

    EXPECT_FALSE(store.reserve("ABC", 1, now).ok());
    EXPECT_FALSE(store.claim("../" + token('a'), now).ok());
}

TEST(UploadStore, UnclaimedUploadsExpireFromTheirCompletion)
{
    UploadStore store({ .lifetime = 60s });
    auto const start = Clock::now();
    ASSERT_TRUE(store.reserve(token('a'), 4, start).ok());
    ASSERT_TRUE(store.reserve(token('b'), 4, start).ok());
    ASSERT_TRUE(store.complete(token('a'), Bytes(4), start + 30s).ok());
    EXPECT_EQ(store.next_expiry(), start + 60s);

    // The upload still arriving after its whole lifetime gives its room back.
    store.expire(start + 60s);
    EXPECT_EQ(store.held_uploads(), 1u);
    EXPECT_EQ(store.held_bytes(), 4u);
    EXPECT_FALSE(store.complete(token('b'), Bytes(4), start + 61s).ok());

    EXPECT_TRUE(store.claim(token('a'), start + 89s).ok());
    ASSERT_TRUE(store.reserve(token('c'), 0, start).ok());
    ASSERT_TRUE(store.complete(token('c'), Bytes {}, start).ok());
    auto late = store.claim(token('c'), start + 60s);
    EXPECT_FALSE(late.ok());
    EXPECT_FALSE(store.next_expiry());
    EXPECT_EQ(store.held_bytes(), 0u);
}

TEST(UploadStore, WhatMayWaitIsCappedInCountAndBytes)
{
    UploadStore store({ .max_uploads = 2, .max_bytes = 10 });
    auto const now = Clock::now();
    EXPECT_FALSE(store.reserve(token('a'), 11, now).ok());
    ASSERT_TRUE(store.reserve(token('a'), 6, now).ok());
    auto over = store.reserve(token('b'), 5, now);
    ASSERT_FALSE(over.ok());
    EXPECT_THAT(over.error(), HasSubstr("would take more than"));
    ASSERT_TRUE(store.reserve(token('b'), 4, now).ok());
    auto third = store.reserve(token('c'), 0, now);
    ASSERT_FALSE(third.ok());
    EXPECT_THAT(third.error(), HasSubstr("Too many uploads"));

    // Growing past the cap is refused; a body larger than its room is not kept.
    EXPECT_FALSE(store.extend(token('b'), 5).ok());
    EXPECT_FALSE(store.complete(token('b'), Bytes(5), now).ok());
    // A body smaller than its room gives the rest back.
    ASSERT_TRUE(store.complete(token('a'), Bytes(2), now).ok());
    EXPECT_EQ(store.held_bytes(), 6u);
    EXPECT_TRUE(store.extend(token('b'), 8).ok());
    EXPECT_EQ(store.held_bytes(), 10u);

    store.abandon(token('b'));
    EXPECT_EQ(store.held_bytes(), 2u);
    EXPECT_TRUE(store.reserve(token('c'), 8, now).ok());
    // A claim frees its room at once.
    ASSERT_TRUE(store.claim(token('a'), now).ok());
    EXPECT_TRUE(store.reserve(token('d'), 2, now).ok());
}

}
}
