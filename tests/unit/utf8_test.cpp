#include "core/utf8.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(Utf8, TakesWellFormedTextOnly)
{
    struct Case {
        std::string_view text;
        bool valid;
    } const cases[] = {
        { "", true }, { "plain ASCII", true },
        { "\xc3\xa9t\xc3\xa9 \xe4\xb8\x8b\xe8\xbd\xbd \xf0\x9f\x98\x80", true }, // two, three and four bytes
        { "\xf4\x8f\xbf\xbf", true }, // U+10FFFF, the last code point
        { "\xff", false }, { "\x80", false }, // a continuation byte alone
        { "\xc3", false }, // cut short
        { "\xe4\xb8", false }, { "\xc0\xaf", false }, // an overlong '/'
        { "\xe0\x80\xaf", false }, { "\xf0\x80\x80\xaf", false }, { "\xed\xa0\x80", false }, // a surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xf5\x80\x80\x80", false }, { "ok\xc3\x28", false }, // a lead byte followed by no continuation
    };
    for (auto const& c : cases)
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}

TEST(Utf8, ReplacesEachStrayByteAndKeepsTheRest)
{
    EXPECT_EQ(make_valid_utf8("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(make_valid_utf8("not-a-folder-\xff"), "not-a-folder-\xef\xbf\xbd");
    EXPECT_EQ(make_valid_utf8("a\xe4\xb8z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
    EXPECT_TRUE(is_valid_utf8(make_valid_utf8("\xed\xa0\x80\xc0\xaf")));
}

}
}
