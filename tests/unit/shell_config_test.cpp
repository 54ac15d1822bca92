/*
 * Tests parse_shell_config on the built-in document and on small edits of a sample document. It
 * checks the parsed fields, and for missing fields and wrong types it checks the exact error text,
 * including line and column.
 */
#include "core/config/shell_config.h"
#include "generated/program_documents.h"

#include <gtest/gtest.h>

using namespace quarn;

namespace {

// A minimal valid document; each test below makes one textual edit to it, so the line and column
// positions in the expected errors depend on its exact layout.
std::string const document = R"({
  "package": { "product_name": "Corvana", "version": "1.0.0", "identifier": "com.quarn.corvana",
               "description": "d" },
  "shell": {
    "remote_access": [ { "domain": "corvana.example", "windows": ["quarn"] } ],
    "file_system_scope": ["$DOWNLOAD/*"],
    "tray_icon": "icons/icon_512.png"
  },
  "bundle": { "icons": ["icons/a.png", "icons/b.png"] }
})";

// Replaces the first occurrence of from with to. If from is absent, the test fails and the
// document is returned unchanged.
std::string replaced(std::string_view from, std::string_view to)
{
    std::string text = document;
    auto const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(ShellConfig, BuiltInDocumentParses)
{
    auto const config = parse_shell_config(generated::program_documents.shell_config);
    ASSERT_TRUE(config.ok()) << shell_config_fatal_message(config.error());
    EXPECT_EQ(config->product_name, "Corvana");
    EXPECT_EQ(config->version, "1.0.0");
    EXPECT_EQ(config->identifier, "com.quarn.corvana");
    EXPECT_EQ(config->remote_access, (std::vector<RemoteAccessRule> { { "corvana.example", { "quarn" } } }));
    EXPECT_EQ(config->file_system_scope, std::vector<std::string> { "$DOWNLOAD/*" });
    EXPECT_EQ(config->tray_icon, "icons/icon_512.png");
    // The built-in document lists nine icons, unlike the two in the sample.
    EXPECT_EQ(config->icons.size(), 9u);
}

TEST(ShellConfig, DescriptionIsOptionalAndUnknownKeysAreSkipped)
{
    // With the description line removed and an unknown homepage object added, the document must
    // still parse, leaving the description empty.
    auto const config = parse_shell_config(replaced(R"(,
               "description": "d")",
        R"(, "homepage": {"url": "x"})"));
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(config->description, "");
    EXPECT_EQ(config->product_name, "Corvana");
    EXPECT_EQ(config->icons, (std::vector<std::string> { "icons/a.png", "icons/b.png" }));
}

TEST(ShellConfig, RefusesIncompleteDocuments)
{
    struct Case {
        std::string text;
        std::string message;
    } const cases[] = {
        { replaced(R"("tray_icon": "icons/icon_512.png")", R"("tray": "")"),
            "Failed to parse shell config: missing field `tray_icon` at line 8 column 4" },
        { replaced(R"({ "domain": "corvana.example", "windows": ["quarn"] })", R"({ "domain": "x" })"),
            "Failed to parse shell config: missing field `windows` at line 5 column 41" },
        { replaced(R"("version": "1.0.0")", R"("version": 1)"),
            "Failed to parse shell config: invalid type: integer `1`, expected a string at line 2 column "
            "54" },
        { replaced(R"("bundle": { "icons": ["icons/a.png", "icons/b.png"] })", R"("bundle": [])"),
            "Failed to parse shell config: invalid length 0, expected an array of 1 element: icons at line 9 "
            "column 15" },
        { replaced(R"("bundle": { "icons": ["icons/a.png", "icons/b.png"] })", R"("bundle": "icons")"),
            "Failed to parse shell config: invalid type: string \"icons\", expected an object with the "
            "member "
            "icons at line 9 column 13" },
    };
    // Each edit breaks one requirement: tray_icon renamed, a rule without windows, a number for
    // version, and bundle as an empty array or as a string. The messages give the position where
    // the parser stopped.
    for (auto const& c : cases) {
        auto const config = parse_shell_config(c.text);
        ASSERT_FALSE(config.ok()) << c.text;
        EXPECT_EQ(shell_config_fatal_message(config.error()), c.message);
    }
}

}
