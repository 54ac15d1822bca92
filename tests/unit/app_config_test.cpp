/*
 * Checks that parse_app_config and load_app_config turn the config document into a QuarnConfig,
 * and that they report each fault with a kind, a description and, where given, a line and column.
 * A fixture document is built around window_entry and must parse to expected_config. edited()
 * derives variants of that fixture by replacing text. The variants feed two parameterized suites:
 * SameRecord for texts that must yield exactly the fixture's record, and FatalDocument for texts
 * that must fail in a stated way. Separate tests cover the generated built-in document, the fatal
 * message format, an empty window list, the nesting limit and configuration_line.
 */
#include "core/config/app_config.h"
#include "generated/program_documents.h"

#include <gtest/gtest.h>

using namespace quarn;
using json::ErrorKind;

namespace {

std::string const window_entry = R"({
      "url": "https://corvana.example",
      "url_type": "web",
      "hide_title_bar": true,
      "fullscreen": false,
      "width": 1200,
      "height": 780,
      "resizable": true,
      "dark_mode": false,
      "always_on_top": false,
      "activation_shortcut": "",
      "disabled_web_shortcuts": false
    })";

// The layout of the built-in document, with short user agents.
std::string const document = "{\n  \"windows\": [\n    " + window_entry + R"(
  ],
  "user_agent": { "macos": "m", "linux": "l", "windows": "w" },
  "system_tray": { "macos": false, "linux": true, "windows": true },
  "inject": []
})";

// Designated initializers must follow declaration order, so this lists WindowConfig's members in
// the same order the array form of an entry uses, which differs from the key order in
// window_entry.
QuarnConfig const expected_config {
    .windows = { WindowConfig {
        .url = "https://corvana.example",
        .hide_title_bar = true,
        .fullscreen = false,
        .width = 1200,
        .height = 780,
        .resizable = true,
        .url_type = "web",
        .always_on_top = false,
        .dark_mode = false,
        .disabled_web_shortcuts = false,
        .activation_shortcut = "",
    } },
    .user_agent = { .macos = "m", .linux = "l", .windows = "w" },
    .system_tray = { .macos = false, .linux = true, .windows = true },
};

using Edits = std::vector<std::pair<std::string, std::string>>;

// The document with each text replaced once, in order.
std::string edited(Edits const& edits)
{
    // Edits apply in sequence to the already edited text, so a later edit can match text that an
    // earlier one produced.
    std::string text = document;
    for (auto const& [from, to] : edits) {
        // Only the first occurrence is replaced; "1200", for example, appears once, as width. A
        // text that is not found fails the current test, but the document is left as it was so the
        // case still runs.
        auto const at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// The generated document must equal the fixture in every field except the user agents, which the
// fixture shortens to single letters.
TEST(AppConfig, BuiltInDocumentHoldsTheConfiguredValues)
{
    // The error here is streamed as it is, while parse_app_config's error below goes through
    // message(), so the two results carry different error types.
    auto const config = load_app_config(generated::program_documents.app_config);
    ASSERT_TRUE(config.ok()) << config.error();
    QuarnConfig expected = expected_config;
    expected.user_agent = {
        .macos = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                 "Version/16.1 Safari/605.1.15 Corvana",
        .linux = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/108.0.0.0 "
                 "Safari/537.36 Corvana",
        .windows = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/108.0.0.0 Safari/537.36 Corvana",
    };
    EXPECT_EQ(config.value(), expected);
}

TEST(AppConfig, FixtureParses)
{
    auto const config = parse_app_config(document);
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config.value(), expected_config);
}

struct SameCase {
    std::string name;
    std::string text;
};

class SameRecord : public testing::TestWithParam<SameCase> { };

// Each SameRecord text must yield the fixture's record exactly, not merely parse.
TEST_P(SameRecord, ParsesLikeTheFixture)
{
    auto const config = parse_app_config(GetParam().text);
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config.value(), expected_config);
}

// Keys may come in any order, and 1200.0 or 1.2e3 give the same width as 1200. Unknown members
// with any nested content are skipped, inject may hold any values or be absent, and an entry, a
// per-platform record or the whole document may be an array of values in declaration order.
// WholeDocumentAsArray carries three elements, windows, user_agent and system_tray, with no
// inject. The lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(AppConfig, SameRecord,
    testing::Values(
        SameCase { "KeysInAnotherOrder",
            R"({"system_tray":{"windows":true,"linux":true,"macos":false},"inject":[],)"
            R"("user_agent":{"windows":"w","macos":"m","linux":"l"},)"
            R"("windows":[{"disabled_web_shortcuts":false,"activation_shortcut":"","always_on_top":false,)"
            R"("dark_mode":false,"resizable":true,"height":780,"width":1200,"fullscreen":false,)"
            R"("hide_title_bar":true,"url_type":"web","url":"https://corvana.example"}]})" },
        SameCase { "WidthWithFraction", edited({ { "1200", "1200.0" } }) },
        SameCase { "WidthWithExponent", edited({ { "1200", "1.2e3" } }) },
        SameCase { "ExtraKeyInWindowEntry",
            edited({ { "\"resizable\": true,",
                R"("resizable": true, "size": {"a": [1, null, "\u00e9"]},)" } }) },
        SameCase { "InjectNotEmpty",
            edited({ { "\"inject\": []", R"("inject": [{"code": "window.x = 1"}, 2])" } }) },
        SameCase { "NoInject", edited({ { ",\n  \"inject\": []", "" } }) },
        SameCase { "WindowEntryAsArray",
            edited({ { window_entry,
                R"(["https://corvana.example", true, false, 1200, 780, true, "web",)"
                R"( false, false, false, ""])" } }) },
        SameCase { "PlatformSpecificAsArray",
            edited({ { R"({ "macos": "m", "linux": "l", "windows": "w" })", R"(["m", "l", "w"])" } }) },
        SameCase { "WholeDocumentAsArray",
            R"([[["https://corvana.example",true,false,1200,780,true,"web",false,false,false,""]],)"
            R"(["m","l","w"],[false,true,true]])" }),
    [](auto const& info) { return info.param.name; });

// One text that must fail, with the ErrorKind and exact description expected.
struct FatalCase {
    std::string name;
    std::string text;
    ErrorKind kind;
    std::string description;
    std::size_t line { 0 }; // 0: not checked
    std::size_t column { 0 };
};

class FatalDocument : public testing::TestWithParam<FatalCase> { };

// The kind and description are always compared, and the position only when the case sets a line.
TEST_P(FatalDocument, NamesTheFault)
{
    auto const& c = GetParam();
    auto const config = parse_app_config(c.text);
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(config.error().kind, c.kind);
    EXPECT_EQ(config.error().description, c.description);
    if (c.line != 0) {
        EXPECT_EQ(config.error().line, c.line);
        EXPECT_EQ(config.error().column, c.column);
    }
}

INSTANTIATE_TEST_SUITE_P(AppConfig, FatalDocument,
    testing::Values(FatalCase { "WidthAsString", edited({ { "1200", "\"1200\"" } }), ErrorKind::InvalidType,
                        "invalid type: string \"1200\", expected a number", 8, 16 },
        FatalCase { "FlagAsNumber", edited({ { "\"fullscreen\": false", "\"fullscreen\": 0" } }),
            ErrorKind::InvalidType, "invalid type: integer `0`, expected a boolean", 7, 21 },
        FatalCase { "NoDarkMode", edited({ { "\"dark_mode\": false,", "" } }), ErrorKind::MissingField,
            "missing field `dark_mode`", 15, 6 },
        FatalCase { "NoUrlAndNoDarkMode",
            edited({ { "\"dark_mode\": false,", "" }, { "\"url\": \"https://corvana.example\",", "" } }),
            ErrorKind::MissingField, "missing field `url`" },
        FatalCase { "UrlTwice",
            edited({ { "\"url_type\": \"web\",",
                "\"url_type\": \"web\", \"url\": \"https://other.example\"," } }),
            ErrorKind::DuplicateField, "duplicate field `url`", 5, 32 },
        FatalCase { "SystemTrayWithoutLinux", edited({ { "\"linux\": true, ", "" } }),
            ErrorKind::MissingField, "missing field `linux`", 18, 53 },
        FatalCase { "SecondEntryLacksAMember",
            edited({ { "\n  ],", ",\n    {\"url\": \"https://corvana.example\"}\n  ]," } }),
            ErrorKind::MissingField, "missing field `hide_title_bar`", 16, 39 },
        FatalCase { "TrailingCharacters", edited({ { "\"inject\": []\n}", "\"inject\": []\n} x" } }),
            ErrorKind::TrailingCharacters, "trailing characters", 20, 3 },
        FatalCase { "NoClosingBrace", edited({ { "\"inject\": []\n}", "\"inject\": []\n" } }),
            ErrorKind::UnexpectedEnd, "EOF while parsing an object", 20, 1 },
        FatalCase { "MissingComma", edited({ { "\"width\": 1200,", "\"width\": 1200" } }), ErrorKind::Syntax,
            "expected `,` or `}`", 9, 7 },
        FatalCase { "PlatformSpecificArrayTooShort",
            edited({ { R"({ "macos": "m", "linux": "l", "windows": "w" })", R"(["m", "l"])" } }),
            ErrorKind::InvalidLength,
            "invalid length 2, expected an array of 3 elements: macos, linux and windows" },
        FatalCase { "WindowEntryArrayTooLong",
            edited({ { window_entry,
                R"(["https://corvana.example", true, false, 1200, 780, true, "web",)"
                R"( false, false, false, "", true])" } }),
            ErrorKind::InvalidLength,
            "invalid length 12, expected a window entry of 11 elements: url, hide_title_bar, fullscreen, "
            "width, "
            "height, resizable, url_type, always_on_top, dark_mode, disabled_web_shortcuts and "
            "activation_shortcut" },
        FatalCase { "WindowEntryArrayWrongType",
            edited({ { window_entry, R"(["https://corvana.example", "yes"])" } }), ErrorKind::InvalidType,
            "invalid type: string \"yes\", expected a boolean" },
        FatalCase { "WindowEntryAsString", edited({ { window_entry, "\"main\"" } }), ErrorKind::InvalidType,
            "invalid type: string \"main\", expected a window entry: an object with the members url, "
            "hide_title_bar, "
            "fullscreen, width, height, resizable, url_type, always_on_top, dark_mode, "
            "disabled_web_shortcuts and "
            "activation_shortcut",
            3, 5 },
        FatalCase { "WindowsAsObject", edited({ { "[\n    " + window_entry + "\n  ]", "{}" } }),
            ErrorKind::InvalidType, "invalid type: an object, expected an array" },
        FatalCase { "UserAgentAsString",
            edited({ { R"({ "macos": "m", "linux": "l", "windows": "w" })", "\"ua\"" } }),
            ErrorKind::InvalidType,
            "invalid type: string \"ua\", expected an object with the members linux, windows and macos" },
        FatalCase { "DocumentNull", "null", ErrorKind::InvalidType,
            "invalid type: null, expected an object with the members windows, user_agent and system_tray", 1,
            1 },
        FatalCase { "EmptyText", "", ErrorKind::UnexpectedEnd, "EOF while parsing a value", 1, 1 },
        FatalCase { "MalformedUnknownValue", edited({ { "\"inject\": []", "\"inject\": [1,]" } }),
            ErrorKind::Syntax, "trailing comma" }),
    [](auto const& info) { return info.param.name; });

// The message wraps the description in a fixed prefix and appends the same line and column that
// the WidthAsString case expects.
TEST(AppConfig, FatalMessageNamesTheDocumentAndPosition)
{
    auto const config = parse_app_config(edited({ { "1200", "\"1200\"" } }));
    ASSERT_FALSE(config.ok());
    EXPECT_EQ(app_config_fatal_message(config.error()),
        "Failed to parse quarn config: invalid type: string \"1200\", expected a number at line 8 column 16");
}

TEST(AppConfig, EmptyWindowListParses)
{
    // Removing window_entry leaves only whitespace between the brackets, so windows becomes an
    // empty array rather than a fault.
    auto const config = parse_app_config(edited({ { window_entry, "" } }));
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_TRUE(config->windows.empty());
}

// The whole document counts: its own object is the first level, so an unknown
// key's value may hold 127 more.
TEST(AppConfig, NestingBeyondTheLimitIsFatal)
{
    // Builds inject as depth nested empty arrays, for example "[[]]" for a depth of 2.
    auto with_inject_depth = [](std::size_t depth) {
        return edited(
            { { "\"inject\": []", "\"inject\": " + std::string(depth, '[') + std::string(depth, ']') } });
    };
    // One bracket fewer than max_depth parses; adding one more must fail with RecursionLimit and
    // with no other kind.
    EXPECT_TRUE(parse_app_config(with_inject_depth(json::max_depth - 1)).ok());
    auto const deeper = parse_app_config(with_inject_depth(json::max_depth));
    ASSERT_FALSE(deeper.ok());
    EXPECT_EQ(deeper.error().kind, ErrorKind::RecursionLimit);
}

// The line is a single JavaScript assignment. Members appear in declaration order, numbers are
// written as floating text (780 becomes 780.0, while 1024.5 stays as it is), and a quote inside a
// string is escaped with a backslash.
TEST(AppConfig, ConfigurationLine)
{
    auto const config = load_app_config(generated::program_documents.app_config);
    ASSERT_TRUE(config.ok()) << config.error();
    EXPECT_EQ(configuration_line(config->windows.front()),
        R"(window.quarnConfig = {"url":"https://corvana.example","hide_title_bar":true,"fullscreen":false,)"
        R"("width":1200.0,"height":780.0,"resizable":true,"url_type":"web","always_on_top":false,)"
        R"("dark_mode":false,"disabled_web_shortcuts":false,"activation_shortcut":""})");

    WindowConfig window = config->windows.front();
    window.width = 1024.5;
    window.url = "https://corvana.example/a\"b";
    window.activation_shortcut = "CmdOrCtrl+Shift+K";
    auto const line = configuration_line(window);
    EXPECT_NE(line.find(R"("url":"https://corvana.example/a\"b",)"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("width":1024.5,"height":780.0,)"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(R"("activation_shortcut":"CmdOrCtrl+Shift+K"})")) << line;
}

}
