#include "core/attention/unread_count.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(UnreadCount, IsTheNumberInBracketsThatStartsTheTitle)
{
    struct Case {
        std::string title;
        std::optional<std::uint32_t> count;
    } const cases[] = {
        { "(3) Inbox", 3 },
        { "(12) Chat - Example", 12 },
        { "  (7) leading blanks", 7 },
        { "(99+) Inbox", 99 },
        { "(3)", 3 },
        { "(999999) Inbox", 999999 },
        { "(1000000) Inbox", std::nullopt }, // seven digits: a part of the title
        { "(0) Inbox", std::nullopt },
        { "Inbox", std::nullopt },
        { "Inbox (3)", std::nullopt },
        { "() Inbox", std::nullopt },
        { "(3 Inbox", std::nullopt },
        { "(+3) Inbox", std::nullopt },
        { "(-3) Inbox", std::nullopt },
        { "(3a) Inbox", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(unread_count(c.title), c.count) << c.title;
}

TEST(UnreadCount, BadgeAndTooltip)
{
    EXPECT_EQ(badge_label(1), "1");
    EXPECT_EQ(badge_label(99), "99");
    EXPECT_EQ(badge_label(100), "99+");
    auto const english = testing::fixed_environment({});
    auto const chinese = testing::fixed_environment({ { "LANG", "zh_CN.UTF-8" } });
    EXPECT_EQ(attention_tooltip("Corvana", 3, english), "Corvana (3 unread)");
    EXPECT_EQ(attention_tooltip("Corvana", std::nullopt, english), "Corvana");
    EXPECT_EQ(attention_tooltip("Corvana", 3, chinese), "Corvana（3 条未读）");
}

}
}
