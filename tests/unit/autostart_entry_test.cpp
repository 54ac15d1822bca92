#include "core/config/autostart_entry.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Each argument as the Exec key holds it: the launcher first undoes the string
// escapes (\\ is one backslash), then the quoting, and reads %% as one %.
TEST(AutostartEntry, ExecArgumentsAreQuotedAndEscapedByTheDesktopEntryRules)
{
    struct Case {
        std::string_view argument;
        std::string_view written;
    } const cases[] = {
        { "/usr/bin/com.quarn.corvana", "/usr/bin/com.quarn.corvana" },
        { "/opt/My Apps/corvana", R"("/opt/My Apps/corvana")" },
        { "/opt/tab\there", "\"/opt/tab\there\"" },
        { R"(/opt/"quoted"/x)", R"("/opt/\\"quoted\\"/x")" },
        { "/opt/$HOME/`id`/x", R"("/opt/\\$HOME/\\`id\\`/x")" },
        { R"(/opt/back\slash)", R"("/opt/back\\\\slash")" },
        { "/opt/it's;rm -rf ~|&<>*?#()/x", R"("/opt/it's;rm -rf ~|&<>*?#()/x")" },
        { "/opt/100%/x", "/opt/100%%/x" },
        { "/opt/100% sure/%f", R"("/opt/100%% sure/%%f")" },
        { "/opt/=é中/x", "/opt/=é中/x" },
        { "", R"("")" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(exec_argument(c.argument), c.written) << c.argument;
}

TEST(AutostartEntry, TheEntryStartsTheProgramHiddenUnderItsOwnNameAndIcon)
{
    auto const text = autostart_entry_text({ .product_name = "Corvana",
        .description = "Mail \\ chat",
        .identifier = "com.quarn.corvana",
        .program = "/opt/Corvana App/com.quarn.corvana" });
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text,
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Corvana\n"
        "Comment=Mail \\\\ chat\n"
        "Exec=\"/opt/Corvana App/com.quarn.corvana\" --hidden\n"
        "Icon=com.quarn.corvana\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n");

    // No description, no Comment; a leading space of a value is kept.
    auto const bare = autostart_entry_text(
        { .product_name = " Corvana", .description = "", .identifier = "c", .program = "/usr/bin/c" });
    ASSERT_TRUE(bare) << bare.error();
    EXPECT_EQ(bare->find("Comment="), std::string::npos);
    EXPECT_NE(bare->find("\nName=\\sCorvana\n"), std::string::npos);
}

// A text that would end its line early, or that is no text at all, could add keys of
// its own to the entry: it is refused, not written.
TEST(AutostartEntry, TextThatCannotStandInAnEntryIsRefused)
{
    struct Case {
        AutostartEntry entry;
        std::string_view error;
    } const cases[] = {
        { { "Corvana", "", "c", "/opt/a\nExec=/bin/sh" }, "the program's path holds a control character" },
        { { "Corvana", "", "c", "/opt/\xff/c" }, "the program's path is not UTF-8 text" },
        { { "Corvana", "", "c", "relative/c" }, "the program's path `relative/c` is not absolute" },
        { { "Corvana", "", "c", "" }, "the program's path `` is not absolute" },
        { { "Corvana", "", "c", "/opt/100%/c" }, "the program's path `/opt/100%/c` holds a %" },
        { { "Cor\rvana", "", "c", "/usr/bin/c" }, "the product name holds a control character" },
        { { "Corvana", "two\nlines", "c", "/usr/bin/c" }, "the description holds a control character" },
        { { "Corvana", "", "c\x7f", "/usr/bin/c" }, "the identifier holds a control character" },
    };
    for (auto const& c : cases) {
        auto const text = autostart_entry_text(c.entry);
        ASSERT_FALSE(text) << c.entry.program;
        EXPECT_EQ(text.error().rfind(c.error, 0), 0u) << text.error();
    }
}

}
}
