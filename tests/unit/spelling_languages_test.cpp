/*
 * Checks that spelling_languages keeps only language and language_territory forms, in first-seen
 * order. It drops codeset and @modifier suffixes, C and POSIX, repeats, and malformed or wrongly
 * cased names, and keeps three-letter codes such as ast.
 */
#include "app/spelling_languages.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(SpellingLanguages, PlainLanguagesInTheDesktopsOrder)
{
    struct Case {
        std::vector<std::string_view> names;
        std::vector<std::string> languages;
    } const cases[] = {
        { { "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C" }, { "en_US", "en" } },
        { { "de_CH.UTF-8", "de_CH", "de", "fr_FR", "fr", "de", "C" }, { "de_CH", "de", "fr_FR", "fr" } },
        { { "sr_RS@latin", "sr_RS", "sr@latin", "sr", "ast" }, { "sr_RS", "sr", "ast" } },
        { { "C", "POSIX", "C.UTF-8" }, {} },
        { { "", "e", "english", "EN", "en_us", "en_USA", "en_", "_US", "en-US" }, {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(spelling_languages(c.names), c.languages) << c.names.front();
}

}
}
