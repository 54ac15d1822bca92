/*
 * Tests encode_base64 and decode_base64 on the standard alphabet with = padding: fixed pairs for
 * each input length modulo 3, a case that uses + and /, a round trip over every byte value, and
 * refusals of any text that is not strict base64.
 */
#include "core/bridge/base64.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarn {
namespace {

using ::testing::HasSubstr;

std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return { text.begin(), text.end() };
}

TEST(Base64, RoundTripsEveryLengthAndEveryByte)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    for (auto const& c : std::vector<Case> {
             { "", "" },
             { "f", "Zg==" },
             { "fo", "Zm8=" },
             { "foo", "Zm9v" },
             { "foob", "Zm9vYg==" },
             { "fooba", "Zm9vYmE=" },
             { "foobar", "Zm9vYmFy" },
             { std::string_view("\xfb\xff\xbf", 3), "+/+/" },
         }) {
        EXPECT_EQ(encode_base64(bytes_of(c.bytes)), c.text);
        auto const decoded = decode_base64(c.text);
        ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes_of(c.bytes)) << c.text;
    }
    // 769 bytes of i * 7, wrapping modulo 256. Because 7 is odd, the first 256 values already
    // cover every byte, and 769 = 3 * 256 + 1 leaves one byte over, so the output ends in ==
    // padding.
    std::vector<std::uint8_t> all(256 * 3 + 1);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(decode_base64(encode_base64(all)).value(), all);
}

TEST(Base64, RefusesAnythingButStrictBase64)
{
    struct Case {
        std::string_view text;
        std::string_view why;
    };
    // Errors must start with "invalid base64: " and give a reason. The length is checked first,
    // and character positions count from 1. An = that cannot begin the padding, such as the one at
    // position 3 of Zg==Zm9v, is an alphabet fault. Zh== is refused because the four low bits of
    // h, which a single byte leaves unused, are not zero.
    for (auto const& c : std::vector<Case> {
             { "Zg=", "not a multiple of 4" },
             { "Zm9", "not a multiple of 4" },
             { "Zg", "not a multiple of 4" },
             { "Zm9vY", "not a multiple of 4" },
             { "Zm9v\n", "not a multiple of 4" },
             { "Zm9v Zm8", "character 5 is not of its alphabet" },
             { "Zm9-", "character 4 is not of its alphabet" },
             { "Zm9_", "character 4 is not of its alphabet" },
             { "Zm9v!!!!", "character 5 is not of its alphabet" },
             { std::string_view("Zm9\0", 4), "character 4 is not of its alphabet" },
             { "\xc3\xa9Zm", "character 1 is not of its alphabet" },
             { "Zg==Zm9v", "character 3 is not of its alphabet" },
             { "Z===", "character 2 is not of its alphabet" },
             { "====", "character 1 is not of its alphabet" },
             { "Zm=v", "character 3 is not of its alphabet" },
             { "Zh==", "bits are set past its last byte" },
             { "Zm9=", "bits are set past its last byte" },
         }) {
        auto const decoded = decode_base64(c.text);
        ASSERT_FALSE(decoded) << c.text;
        EXPECT_THAT(decoded.error(), HasSubstr(c.why)) << c.text;
        EXPECT_THAT(decoded.error(), ::testing::StartsWith("invalid base64: ")) << c.text;
    }
}

}
}
