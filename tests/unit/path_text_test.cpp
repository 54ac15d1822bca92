/*
 * Tests the conversions between UTF-8, UTF-16 and filesystem paths, and checks that malformed
 * input is marked with U+FFFD.
 */
#include "core/path_text.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(PathText, ConvertsBetweenUtf8AndUtf16AndMarksWhatIsMalformed)
{
    struct Case {
        std::string_view utf8;
        std::u16string_view utf16;
    } const cases[] = {
        { "", u"" },
        { "plain.txt", u"plain.txt" },
        { "\xc3\xa9t\xc3\xa9 \xe4\xb8\x8b\xe8\xbd\xbd", u"\u00e9t\u00e9 \u4e0b\u8f7d" },
        { "\xf0\x9f\x98\x80.png", u"\U0001F600.png" }, // a surrogate pair
        { "\xf4\x8f\xbf\xbf", u"\U0010FFFF" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
    }
    // Each bad byte becomes one U+FFFD: the stray 0xff, and the lead byte 0xc3 that ends the text
    // with no continuation byte.
    EXPECT_EQ(utf8_to_utf16("a\xff"
                            "b\xc3"),
        u"a\ufffdb\ufffd");
    // Both the unpaired high surrogate and the unpaired low surrogate become the three-byte UTF-8
    // form of U+FFFD.
    std::u16string const unpaired { u'x', char16_t(0xd800), u'y', char16_t(0xdc00) };
    EXPECT_EQ(utf16_to_utf8(unpaired), "x\xef\xbf\xbdy\xef\xbf\xbd");
}

TEST(PathText, NamesMadeFromTextComeBackAsTheSameText)
{
    for (std::string_view name : { "report.pdf", "\xe6\x8a\xa5\xe5\x91\x8a.pdf", "\xf0\x9f\x98\x80" }) {
        auto const path = path_from_utf8(name);
        EXPECT_EQ(path_to_name(path), name);
        EXPECT_EQ(path_to_utf8(path), name);
        // A path made from a name is a single component, so its filename is the whole path.
        EXPECT_EQ(path.filename(), path) << name;
    }
#ifdef _WIN32
    EXPECT_EQ(path_from_utf8("\xe4\xb8\x8b").native(), L"\u4e0b");
#else
    // A Linux name is bytes: kept as they are, shown with U+FFFD.
    EXPECT_EQ(path_to_name(path_from_utf8("a\xff")), "a\xff");
    EXPECT_EQ(path_to_utf8(path_from_utf8("a\xff")), "a\xef\xbf\xbd");
#endif
}

}
}
