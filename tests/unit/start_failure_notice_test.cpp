#include "core/start_failure_notice.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

TEST(StartFailureNotice, GoesToTheDesktopOnlyWhenStandardErrorIsNoTerminal)
{
    std::string const message = "At least one window configuration is required";
    EXPECT_FALSE(start_failure_notification("Corvana", message, StandardError::Terminal));

    auto const notification = start_failure_notification("Corvana", message, StandardError::Elsewhere);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->app_name, "Corvana");
    EXPECT_EQ(notification->summary, "Corvana could not start");
    EXPECT_EQ(notification->body, message);
}

// Services that read markup in bodies must show the message as written: a shortcut
// or an address in it may hold '<' or '&'.
TEST(StartFailureNotice, BodyIsEscapedOnlyForServicesThatReadMarkup)
{
    std::string const message
        = "Error registering global evoke shortcuts!: `<b>&amp;` is neither a modifier nor a key";
    EXPECT_EQ(notification_body(message, BodyMarkup::Plain), message);
    EXPECT_EQ(notification_body(message, BodyMarkup::Markup),
        "Error registering global evoke shortcuts!: `&lt;b&gt;&amp;amp;` is neither a modifier nor a key");
}

}
