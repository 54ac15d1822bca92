#include "app/unread_badge.h"
#include "environment_fixture.h"
#include "fake_application.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using namespace std::chrono_literals;
using Shown = std::pair<std::optional<std::uint32_t>, std::string>;

WindowOptions labelled(std::string label)
{
    WindowOptions options;
    options.label = std::move(label);
    return options;
}

// The main window at the page that may use the bridge, a clock that the test moves,
// and what the tray was told and when it asked to be woken.
class UnreadBadgeTest : public ::testing::Test {
protected:
    UnreadBadgeTest()
    {
        window.access = PageAccess(rules, "quarn");
        window.access.committed("https://mail.example/inbox");
    }

    void title(std::string_view text, testing::FakeWindow const& where)
    {
        badge.title_changed(where, text, now);
    }
    void title(std::string_view text) { title(text, window); }
    // The time passes; a wake-up that falls due on the way comes.
    void pass(UnreadBadge::Clock::duration time)
    {
        auto const until = now + time;
        while (wake_at && *wake_at <= until) {
            now = *wake_at;
            wake_at.reset();
            badge.due(now);
        }
        now = until;
    }
    std::vector<std::optional<std::uint32_t>> counts() const
    {
        std::vector<std::optional<std::uint32_t>> counts;
        for (auto const& entry : shown)
            counts.push_back(entry.first);
        return counts;
    }

    std::vector<RemoteAccessRule> rules { { "mail.example", { "quarn" } } };
    testing::FakeWindow window { labelled("quarn") };
    UnreadBadge::Clock::time_point now { 1h };
    std::optional<UnreadBadge::Clock::time_point> wake_at;
    int wake_requests { 0 };
    std::vector<Shown> shown;
    UnreadBadge badge { "Mail", testing::fixed_environment({}),
        { [this](std::optional<std::uint32_t> count, std::string const& tooltip) {
             shown.emplace_back(count, tooltip);
         },
            [this](UnreadBadge::Clock::duration delay) {
                EXPECT_FALSE(wake_at) << "a second wake-up before the first came";
                ++wake_requests;
                wake_at = now + delay;
            } },
        250ms };
};

TEST_F(UnreadBadgeTest, ACountShowsAtOnceWithItsTooltipAndGoesWithTheTitlesCount)
{
    title("(3) Inbox");
    title("(3) Inbox - reading");
    pass(1s);
    title("Inbox");
    EXPECT_EQ(shown, (std::vector<Shown> { { 3, "Mail (3 unread)" }, { std::nullopt, "Mail" } }));
    EXPECT_EQ(wake_requests, 0);
}

// A burst of titles costs one redraw per interval, and the tray ends with the last.
TEST_F(UnreadBadgeTest, ABurstRedrawsOncePerIntervalAndEndsWithTheLastCount)
{
    for (std::uint32_t count = 1; count <= 10000; ++count) {
        title("(" + std::to_string(count) + ") Inbox");
        pass(400us);
    }
    pass(1s);
    // 4 s of titles: the first at once, then one per 250 ms, the last after the end.
    EXPECT_LE(shown.size(), 18u);
    EXPECT_GE(shown.size(), 16u);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (Shown { 10000, "Mail (10000 unread)" }));
    EXPECT_FALSE(wake_at);
}

TEST_F(UnreadBadgeTest, ACountThatComesBackBeforeTheWaitEndsRedrawsNothing)
{
    title("(3) Inbox");
    pass(100ms);
    title("(4) Inbox");
    title("(3) Inbox");
    pass(1s);
    EXPECT_EQ(counts(), (std::vector<std::optional<std::uint32_t>> { 3 }));

    // Once the interval has passed since the last redraw, a change shows at once.
    title("(5) Inbox");
    EXPECT_EQ(counts(), (std::vector<std::optional<std::uint32_t>> { 3, 5 }));
}

TEST_F(UnreadBadgeTest, TheTitlesOfOtherPagesAndOtherWindowsLeaveTheCountAsItIs)
{
    title("(3) Inbox");
    pass(1s);

    // Another host in the main window: no page bridge, no count of ours.
    window.access.committed("https://other.example/");
    title("(7) Other");
    title("Other");
    pass(1s);
    // Another window, even of the allowed site.
    testing::FakeWindow second { labelled("second") };
    second.access = PageAccess(rules, "second");
    second.access.committed("https://mail.example/");
    title("(8) Compose", second);
    pass(1s);
    EXPECT_EQ(counts(), (std::vector<std::optional<std::uint32_t>> { 3 }));

    window.access.committed("https://mail.example/inbox");
    title("(9) Inbox");
    EXPECT_EQ(counts(), (std::vector<std::optional<std::uint32_t>> { 3, 9 }));
}

}
}
