#include "core/bridge/upload_store.h"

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

// Receives one part onto what the store gives out, as the endpoint does.
Result<void> send(UploadStore& store, std::string const& token, std::size_t offset, std::size_t size,
    Bytes part, Clock::time_point now)
{
    auto bytes = QUARN_TRY(store.receive(token, offset, size, now));
    bytes.insert(bytes.end(), part.begin(), part.end());
    return store.received(token, std::move(bytes), now);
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

TEST(UploadStore, KeysAreNewTokensEachTime)
{
    auto const first = new_random_token();
    EXPECT_TRUE(is_upload_token(first)) << first;
    EXPECT_NE(new_random_token(), first);
}

TEST(UploadStore, OnlyBodiesOfRequestsWithTheKeyAndNoTypeAreRead)
{
    std::string const key = token('7');
    struct Case {
        char const* name;
        std::optional<std::string_view> sent;
        bool typed;
        std::optional<std::string_view> refusal;
    };
    std::string const near = token('7').substr(0, 31) + "6";
    std::string const longer = key + "7";
    std::string const other = token('8');
    for (auto const& c : std::vector<Case> {
             { "the key", key, false, std::nullopt },
             { "the key with a type", key, true, "Uploads are plain bytes" },
             { "no key", std::nullopt, false, "Not allowed: uploads come only from the page bridge" },
             { "another key", other, false, "Not allowed: uploads come only from the page bridge" },
             { "one digit off", near, false, "Not allowed: uploads come only from the page bridge" },
             { "the key and more", longer, false, "Not allowed: uploads come only from the page bridge" },
             { "empty", "", false, "Not allowed: uploads come only from the page bridge" },
         }) {
        auto const checked = check_upload_request({ c.sent, c.typed }, key);
        EXPECT_EQ(checked ? std::nullopt : std::optional<std::string_view>(checked.error()), c.refusal)
            << c.name;
    }
    // Without a key of its own the endpoint reads nothing, whatever comes.
    EXPECT_FALSE(check_upload_request({ std::string_view(""), false }, ""));
}

TEST(UploadStore, PartAddressesNameATokenAnOffsetAndTheWholeSize)
{
    auto const part = parse_upload_part("/" + token('a'), "offset=4194304&size=67108864");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->token, token('a'));
    EXPECT_EQ(part->offset, 4194304u);
    EXPECT_EQ(part->size, 67108864u);
    EXPECT_TRUE(parse_upload_part("/" + token('a'), "offset=0&size=0"));
    EXPECT_TRUE(parse_upload_part("/" + token('a'), "offset=999999999999999&size=999999999999999"));

    for (auto const& [path, query] : std::vector<std::pair<std::string, std::string>> {
             { token('a'), "offset=0&size=1" },
             { "/" + token('a') + "/", "offset=0&size=1" },
             { "/" + token('A'), "offset=0&size=1" },
             { "/" + token('a'), "" },
             { "/" + token('a'), "offset=0" },
             { "/" + token('a'), "size=1&offset=0" },
             { "/" + token('a'), "offset=0&size=1&offset=0" },
             { "/" + token('a'), "offset=-1&size=1" },
             { "/" + token('a'), "offset=+1&size=2" },
             { "/" + token('a'), "offset=2&size=1" },
             { "/" + token('a'), "offset=&size=1" },
             { "/" + token('a'), "offset=0&size=1000000000000000" },
             { "/" + token('a'), "offset=0&size=1x" },
         })
        EXPECT_FALSE(parse_upload_part(path, query)) << path << "?" << query;
}

TEST(UploadStore, PartsAddUpInOrderAndTheWholeIsClaimedOnce)
{
    UploadStore store({});
    auto const now = Clock::now();
    ASSERT_TRUE(send(store, token('a'), 0, 5, { 1, 2 }, now).ok());
    auto early = store.claim(token('a'), now);
    ASSERT_FALSE(early.ok());
    EXPECT_THAT(early.error(), HasSubstr("has not arrived yet"));

    // A part must go on where the last one ended, for the size the first one gave.
    EXPECT_FALSE(store.receive(token('a'), 3, 5, now).ok());
    EXPECT_FALSE(store.receive(token('a'), 2, 6, now).ok());
    EXPECT_FALSE(store.receive(token('a'), 0, 5, now).ok());
    ASSERT_TRUE(send(store, token('a'), 2, 5, { 3, 4, 5 }, now).ok());
    EXPECT_FALSE(store.receive(token('a'), 5, 5, now).ok());

    auto claimed = store.claim(token('a'), now);
    ASSERT_TRUE(claimed.ok()) << claimed.error();
    EXPECT_EQ(*claimed, (Bytes { 1, 2, 3, 4, 5 }));
    for (char digit : { 'a', 'b' }) {
        auto again = store.claim(token(digit), now);
        ASSERT_FALSE(again.ok()) << digit;
        EXPECT_EQ(again.error(),
            "No uploaded bytes under the token " + token(digit) + ": it is unknown, used already or expired");
    }
    EXPECT_EQ(store.held_bytes(), 0u);
    EXPECT_EQ(store.held_uploads(), 0u);
}

TEST(UploadStore, ATokenTakesOneUploadAndAPartWhileAnotherIsRead)
{
    UploadStore store({});
    auto const now = Clock::now();
    EXPECT_FALSE(store.receive("ABC", 0, 1, now).ok());
    auto out = store.receive(token('a'), 0, 2, now);
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(store.receive(token('a'), 0, 2, now).ok());
    EXPECT_FALSE(store.claim(token('a'), now).ok());
    ASSERT_TRUE(store.received(token('a'), Bytes { 7, 8 }, now).ok());
    EXPECT_FALSE(store.received(token('a'), Bytes { 7, 8 }, now).ok());
    EXPECT_FALSE(store.receive(token('a'), 0, 2, now).ok());
    EXPECT_EQ(*store.claim(token('a'), now), (Bytes { 7, 8 }));

    // An upload that grows past its size, or whose part fails, is gone with its room.
    EXPECT_FALSE(send(store, token('b'), 0, 1, { 1, 2 }, now).ok());
    ASSERT_TRUE(store.receive(token('c'), 0, 3, now).ok());
    store.abandon(token('c'));
    EXPECT_EQ(store.held_uploads(), 0u);
    EXPECT_EQ(store.held_bytes(), 0u);
}

TEST(UploadStore, UnclaimedUploadsExpireAfterTheirLastPart)
{
    UploadStore store({ .lifetime = 60s });
    auto const start = Clock::now();
    ASSERT_TRUE(send(store, token('a'), 0, 4, { 1, 2 }, start).ok());
    ASSERT_TRUE(send(store, token('a'), 2, 4, { 3, 4 }, start + 30s).ok());
    ASSERT_TRUE(store.receive(token('b'), 0, 4, start).ok());
    EXPECT_EQ(store.next_expiry(), start + 60s);

    // The part still being read after its whole lifetime gives its room back.
    store.expire(start + 60s);
    EXPECT_EQ(store.held_uploads(), 1u);
    EXPECT_EQ(store.held_bytes(), 4u);
    EXPECT_FALSE(store.received(token('b'), Bytes(4), start + 61s).ok());

    EXPECT_TRUE(store.claim(token('a'), start + 89s).ok());
    ASSERT_TRUE(send(store, token('c'), 0, 0, {}, start).ok());
    EXPECT_FALSE(store.claim(token('c'), start + 60s).ok());
    EXPECT_FALSE(store.next_expiry());
    EXPECT_EQ(store.held_bytes(), 0u);
}

TEST(UploadStore, WhatMayWaitIsCappedInCountAndBytes)
{
    UploadStore store({ .max_uploads = 2, .max_bytes = 10 });
    auto const now = Clock::now();
    EXPECT_FALSE(store.receive(token('a'), 0, 11, now).ok());
    ASSERT_TRUE(send(store, token('a'), 0, 6, { 1 }, now).ok());
    auto over = store.receive(token('b'), 0, 5, now);
    ASSERT_FALSE(over.ok());
    EXPECT_THAT(over.error(), HasSubstr("would take more than"));
    ASSERT_TRUE(store.receive(token('b'), 0, 4, now).ok());
    auto third = store.receive(token('c'), 0, 0, now);
    ASSERT_FALSE(third.ok());
    EXPECT_THAT(third.error(), HasSubstr("Too many uploads"));

    // The room goes with an abandoned upload and with a claim.
    store.abandon(token('b'));
    EXPECT_EQ(store.held_bytes(), 6u);
    ASSERT_TRUE(send(store, token('c'), 0, 4, { 1, 2, 3, 4 }, now).ok());
    ASSERT_TRUE(store.claim(token('c'), now).ok());
    EXPECT_TRUE(store.receive(token('d'), 0, 4, now).ok());
}

}
}
