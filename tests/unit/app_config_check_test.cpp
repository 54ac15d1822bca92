/*
 * Tests check_app_config_document, which parses a config text into findings (line, column,
 * severity, message) and a parsed config. It also tests validate_app_config, which stops at the
 * first error and returns the plan the main window is built from, and edit_distance, which lies
 * behind the "did you mean" hints. Each case starts from `document`, changed by text replacement
 * in edited(). findings_of turns the findings into the lines the command-line tool prints, and
 * cases compare those lines exactly and in order. A document with only warnings still passes.
 */
#include "core/config/app_config_check.h"
#include "core/config/app_config_document.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// Laid out like the built-in document, so that positions are easy to count:
// the width's value is at line 8 column 16.
std::string const document = R"({
  "windows": [
    {
      "url": "https://corvana.example",
      "url_type": "web",
      "hide_title_bar": true,
      "fullscreen": false,
      "width": 1200,
      "height": 780,
      "resizable": true,
      "dark_mode": false,
      "always_on_top": false,
      "activation_shortcut": "Ctrl+Shift+H",
      "disabled_web_shortcuts": false
    }
  ],
  "user_agent": { "macos": "m", "linux": "l", "windows": "w" },
  "system_tray": { "macos": false, "linux": true, "windows": true }
})";

// The document with each text replaced once, in order.
std::string edited(std::vector<std::pair<std::string, std::string>> const& edits)
{
    // Every call starts again from `document`, so edits from one case never carry into another.
    // Each edit replaces only the first occurrence in the already edited text, which means the
    // order of edits matters. A text that is not found fails the test and leaves the document
    // unchanged.
    std::string text = document;
    for (auto const& [from, to] : edits) {
        auto const at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

// "LINE:COLUMN: error: MESSAGE" for each finding, as the tool prints them after the file name.
std::vector<std::string> findings_of(std::string_view text)
{
    std::vector<std::string> lines;
    // Any severity other than Error is printed as "warning".
    for (auto const& finding : check_app_config_document(text).findings) {
        lines.push_back(std::to_string(finding.line) + ":" + std::to_string(finding.column) + ": "
            + (finding.severity == Severity::Error ? "error: " : "warning: ") + finding.message);
    }
    return lines;
}

// `name` becomes the suffix of the test name through the lambda at the end of
// INSTANTIATE_TEST_SUITE_P.
struct DocumentCase {
    std::string name;
    std::string text;
    std::vector<std::string> findings;
};

class CheckedDocument : public testing::TestWithParam<DocumentCase> { };

TEST_P(CheckedDocument, FindsWhatStartUpWouldMeet)
{
    auto const& c = GetParam();
    EXPECT_EQ(findings_of(c.text), c.findings);
    // Whether the document should pass is worked out from the expected lines, so a case with only
    // warnings expects passes() to be true.
    bool const has_error = std::any_of(c.findings.begin(), c.findings.end(),
        [](std::string const& line) { return line.find(": error: ") != std::string::npos; });
    auto const check = check_app_config_document(c.text);
    EXPECT_EQ(check.passes(), !has_error);
    // A document that passes always gives start-up a record with a first window entry.
    if (check.passes()) {
        ASSERT_TRUE(check.config.has_value());
        EXPECT_FALSE(check.config->windows.empty());
    }
}

std::string const shortcut_error = "Error registering global evoke shortcuts!: ";

// Columns count from 1 and point at the first character of the value. In `      "url_type":
// "web",` the opening quote of "web" comes after six spaces and the twelve characters `"url_type":
// `, which gives 5:19. 1e400 overflows to inf and is reported as inf. A missing field is reported
// at 15:6, just past the window record's closing brace. A missing comma is reported at 9:7, the
// next key.
INSTANTIATE_TEST_SUITE_P(AppConfig, CheckedDocument,
    testing::Values(DocumentCase { "Valid", document, {} },
        DocumentCase { "NoWindowEntry",
            R"({"windows": [], "user_agent": ["m", "l", "w"], "system_tray": [false, true, true]})",
            { "1:13: error: At least one window configuration is required" } },
        DocumentCase { "UrlTypeCapitalized", edited({ { "\"web\"", "\"Web\"" } }),
            { "5:19: error: url type can only be web or local" } },
        DocumentCase { "UrlTypeEmpty", edited({ { "\"web\"", "\"\"" } }),
            { "5:19: error: url type can only be web or local" } },
        DocumentCase { "UrlTypeOther", edited({ { "\"web\"", "\"file\"" } }),
            { "5:19: error: url type can only be web or local" } },
        DocumentCase { "ShortcutMisspelt", edited({ { "Ctrl+Shift+H", "Ctrl+Shfit+H" } }),
            { "13:30: error: " + shortcut_error + "`Shfit` is neither a modifier nor a key" } },
        DocumentCase { "ShortcutOnlyModifiers", edited({ { "Ctrl+Shift+H", "Ctrl+Shift" } }),
            { "13:30: error: " + shortcut_error + "no key after the modifiers" } },
        DocumentCase { "ShortcutEmptyMeansNone", edited({ { "Ctrl+Shift+H", "" } }), {} },
        DocumentCase { "WidthNegative", edited({ { "1200", "-5" } }),
            { "8:16: error: width must be from 1 to 16384 logical pixels, not -5" } },
        DocumentCase { "WidthZero", edited({ { "1200", "0" } }),
            { "8:16: error: width must be from 1 to 16384 logical pixels, not 0" } },
        DocumentCase { "WidthBelowOnePixel", edited({ { "1200", "0.5" } }),
            { "8:16: error: width must be from 1 to 16384 logical pixels, not 0.5" } },
        DocumentCase { "HeightBeyondDoubles", edited({ { "780", "1e400" } }),
            { "9:17: error: height must be from 1 to 16384 logical pixels, not inf" } },
        DocumentCase { "HeightJustTooLarge", edited({ { "780", "16384.5" } }),
            { "9:17: error: height must be from 1 to 16384 logical pixels, not 16384.5" } },
        DocumentCase { "SizesAtTheLimits", edited({ { "1200", "1" }, { "780", "16384" } }), {} },
        DocumentCase { "FractionalWidth", edited({ { "1200", "1024.5" } }), {} },
        // Every fault at once: all are named, in the order of the text.
        DocumentCase { "SeveralFaults",
            edited({ { "\"web\"", "\"Web\"" }, { "1200", "-5" }, { "780", "1e400" },
                { "Ctrl+Shift+H", "Ctrl+Shfit+H" } }),
            { "5:19: error: url type can only be web or local",
                "8:16: error: width must be from 1 to 16384 logical pixels, not -5",
                "9:17: error: height must be from 1 to 16384 logical pixels, not inf",
                "13:30: error: " + shortcut_error + "`Shfit` is neither a modifier nor a key" } },
        DocumentCase { "WebUrlWithoutScheme", edited({ { "https://corvana.example", "corvana.example" } }),
            { "4:14: warning: web url \"corvana.example\" has no scheme: did you mean "
              "\"https://corvana.example\"?" } },
        DocumentCase { "WebUrlHostAndPort", edited({ { "https://corvana.example", "localhost:8080" } }),
            { "4:14: warning: web url \"localhost:8080\" has no scheme: did you mean "
              "\"https://localhost:8080\"?" } },
        DocumentCase { "WebUrlSchemeRelative", edited({ { "https://corvana.example", "//corvana.example" } }),
            { "4:14: warning: web url \"//corvana.example\" has no scheme: did you mean "
              "\"https://corvana.example\"?" } },
        DocumentCase { "WebUrlEmpty", edited({ { "https://corvana.example", "" } }),
            { "4:14: warning: web url \"\" has no scheme" } },
        DocumentCase {
            "WebUrlPlainHttp", edited({ { "https://corvana.example", "http://127.0.0.1:8080" } }), {} },
        DocumentCase { "WebUrlSchemeInCapitals",
            edited({ { "https://corvana.example", "HTTPS://corvana.example" } }), {} },
        // The window shows web pages and nothing else.
        DocumentCase { "WebUrlFtp", edited({ { "https://corvana.example", "ftp://example.com" } }),
            { "4:14: error: Failed to build window: web url \"ftp://example.com\" must be an http or https "
              "address, not ftp" } },
        DocumentCase { "WebUrlFile", edited({ { "https://corvana.example", "FILE:///etc/passwd" } }),
            { "4:14: error: Failed to build window: web url \"FILE:///etc/passwd\" must be an http or https "
              "address, not file" } },
        DocumentCase { "WebUrlMail", edited({ { "https://corvana.example", "mailto:me@corvana.example" } }),
            { "4:14: error: Failed to build window: web url \"mailto:me@corvana.example\" must be an http or "
              "https address, not "
              "mailto" } },
        DocumentCase { "WebUrlOwnOrigin", edited({ { "https://corvana.example", "quarn://app/index.html" } }),
            { "4:14: error: Failed to build window: web url \"quarn://app/index.html\" must be an http or "
              "https address, not quarn" } },
        DocumentCase { "LocalUrlIsNotAWebAddress",
            edited({ { "https://corvana.example", "index.html" }, { "\"web\"", "\"local\"" } }), {} },
        DocumentCase { "LocalUrlIsAPath",
            edited({ { "https://corvana.example", "sub/page.html" }, { "\"web\"", "\"local\"" } }), {} },
        DocumentCase { "SecondEntryIgnored",
            edited({ { "\n    }\n  ],",
                "\n    },\n    [\"x\", true, false, 1, 1, true, \"x\", false, false, "
                "false, \"x\"]\n  ]," } }),
            { "16:5: warning: only the first window entry is used: this one is ignored" } },
        // Unknown keys are skipped; close misspellings of known ones are pointed out,
        // also where the missing member they stand for makes the document fail.
        DocumentCase { "MisspeltKeyBesideTheRealOne",
            edited({ { "\"resizable\": true,", "\"resizable\": true, \"widht\": 800," } }),
            { "10:26: warning: unknown key \"widht\" is ignored: did you mean \"width\"?" } },
        DocumentCase { "MisspeltRequiredKey",
            edited({ { "\"activation_shortcut\"", "\"activation_shorcut\"" } }),
            { "13:7: warning: unknown key \"activation_shorcut\" is ignored: did you mean "
              "\"activation_shortcut\"?",
                "15:6: error: Failed to parse quarn config: missing field `activation_shortcut`" } },
        DocumentCase { "KeyInOtherCase", edited({ { "\"height\"", "\"Height\"" } }),
            { "9:7: warning: unknown key \"Height\" is ignored: did you mean \"height\"?",
                "15:6: error: Failed to parse quarn config: missing field `height`" } },
        DocumentCase { "UnrelatedUnknownKey",
            edited({ { "\"resizable\": true,", "\"resizable\": true, \"theme\": \"x\", \"inject\": []," } }),
            {} },
        DocumentCase { "FaultOfForm", edited({ { "\"width\": 1200,", "\"width\": 1200" } }),
            { "9:7: error: Failed to parse quarn config: expected `,` or `}`" } }),
    [](auto const& info) { return info.param.name; });

// Positions follow the document's own form: records written as arrays place each
// member by its position.
TEST(AppConfig, FindingsInArrayFormsPointAtTheMember)
{
    // In the array form, width (the fourth member) comes before url_type (the seventh), so its
    // finding is listed first. This shows that findings follow text order, not a fixed order of
    // checks.
    std::string const text = "[[\n"
                             "  [\"https://corvana.example\", true, false, -5, 780, true, \"Web\",\n"
                             "   false, false, false, \"Ctrl+\"]\n"
                             "], [\"m\", \"l\", \"w\"], [false, true, true]]";
    EXPECT_EQ(findings_of(text),
        (std::vector<std::string> { "2:44: error: width must be from 1 to 16384 logical pixels, not -5",
            "2:59: error: url type can only be web or local",
            "3:25: error: " + shortcut_error + "piece 2 of `Ctrl+` is empty" }));
}

// Start-up and the window's construction stop with the first error, in the order in
// which start-up used to meet them; warnings never stop a start.
TEST(AppConfig, ValidationStopsAtTheFirstError)
{
    // Each step keeps the faults added before it, so the error reported shows which check runs
    // first: an empty window list, then url_type, then height, then the shortcut. A scheme-less
    // url and a faulty second entry alone still pass.
    auto config = parse_app_config(document);
    ASSERT_TRUE(config.ok());
    EXPECT_TRUE(validate_app_config(*config).ok());

    config->windows.front().url = "corvana.example";
    config->windows.push_back(config->windows.front());
    config->windows.back().url_type = "neither";
    EXPECT_TRUE(validate_app_config(*config).ok()) << "warnings stopped a start";

    config->windows.front().activation_shortcut = "Ctrl+Shfit+H";
    EXPECT_EQ(validate_app_config(*config).error().message,
        "Error registering global evoke shortcuts!: `Shfit` is neither a modifier nor a key");
    config->windows.front().height = -1;
    EXPECT_EQ(validate_app_config(*config).error().message,
        "height must be from 1 to 16384 logical pixels, not -1");
    config->windows.front().url_type = "Web";
    // The error keeps where the fault lies.
    EXPECT_EQ(validate_app_config(*config).error(),
        (ConfigFinding { Severity::Error, "url type can only be web or local", 0, "url_type" }));
    config->windows.clear();
    EXPECT_EQ(validate_app_config(*config).error(),
        (ConfigFinding {
            Severity::Error, "At least one window configuration is required", std::nullopt, {} }));
}

// A config that passes gives what the main window is built from: its first entry, the
// user agents and the activation shortcut, parsed once.
TEST(AppConfig, ValidationGivesThePlanOfTheMainWindow)
{
    // A second entry is added to show that the plan is taken from the first entry only.
    auto config = parse_app_config(document);
    ASSERT_TRUE(config.ok());
    config->windows.push_back(config->windows.front());
    config->windows.back().url = "https://second.example";

    // An empty shortcut means none, so the plan holds no parsed accelerator.
    config->windows.front().activation_shortcut = "";
    auto plan = validate_app_config(*config);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->window, config->windows.front());
    EXPECT_EQ(plan->user_agent, config->user_agent);
    EXPECT_FALSE(plan->activation_shortcut.has_value());

    // The plan holds the shortcut already parsed, so lower case and spaces compare equal to the
    // parse of "Ctrl+Shift+K".
    config->windows.front().activation_shortcut = "ctrl + shift + k";
    plan = validate_app_config(*config);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan->activation_shortcut, parse_accelerator("Ctrl+Shift+K").value());
}

// Swapping two neighbouring letters costs 1, as in "widht". "abc" against "ca" costs 3, not 2, so
// a swapped pair is not edited again. A change of case counts as one substitution.
TEST(AppConfig, EditDistance)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        std::size_t distance;
    } const cases[] = {
        { "width", "width", 0 }, { "widht", "width", 1 }, // neighbours swapped
        { "activation_shorcut", "activation_shortcut", 1 }, { "Height", "height", 1 },
        { "urltype", "url_type", 1 }, { "hight", "height", 1 }, { "wdth", "width", 1 },
        { "dark", "dark_mode", 5 }, { "", "url", 3 }, { "abc", "ca", 3 }, // a swap is not undone twice
    };
    for (auto const& c : cases) {
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        // Every pair is also checked in reverse, so the distance must be symmetric.
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

}
