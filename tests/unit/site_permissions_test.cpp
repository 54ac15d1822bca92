/*
 * Checks that answers given to sites survive a restart, keyed by the exact origin (scheme, host
 * and port) and by permission kind. It also checks that a missing or unreadable answers file
 * counts as no answers and is replaced by the next remember call. It checks that forget succeeds
 * whether or not there is a file, and how the question names the kinds asked.
 */
#include "app/site_permissions.h"
#include "environment_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn {
namespace {

using testing::TemporaryFolder;

// Overwrites any earlier file with the text byte for byte; the temporary stream closes at the end
// of the statement, so the file is complete before the next line reads it.
void write(std::filesystem::path const& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

TEST(SitePermissions, AnswersHoldOnTheNextStartPerOriginAndKind)
{
    TemporaryFolder folder;
    {
        // This object is destroyed at the closing brace, so every read below comes from a new
        // instance that knows only what the folder holds.
        SitePermissions permissions(folder.path());
        SitePermission const devices[] = { SitePermission::Camera, SitePermission::Microphone };
        ASSERT_TRUE(permissions.remember("https://a.example", devices, true).ok());
        SitePermission const location[] = { SitePermission::Location };
        ASSERT_TRUE(permissions.remember("https://a.example", location, false).ok());
        ASSERT_TRUE(permissions.remember("https://b.example:8443", location, true).ok());
    }
    SitePermissions const again(folder.path());
    EXPECT_EQ(again.allowed("https://a.example", SitePermission::Camera), true);
    EXPECT_EQ(again.allowed("https://a.example", SitePermission::Microphone), true);
    EXPECT_EQ(again.allowed("https://a.example", SitePermission::Location), false);
    EXPECT_EQ(again.allowed("https://a.example", SitePermission::Notifications), std::nullopt);
    EXPECT_EQ(again.allowed("https://b.example:8443", SitePermission::Location), true);
    // Port 8443 makes b.example:8443 a different origin from b.example, so the plain host has no
    // answer.
    EXPECT_EQ(again.allowed("https://b.example", SitePermission::Location), std::nullopt);
    // Only the scheme differs from the answered origin, and that alone is enough to leave it
    // unanswered.
    EXPECT_EQ(again.allowed("http://a.example", SitePermission::Camera), std::nullopt);

    ASSERT_TRUE(SitePermissions::forget(folder.path()).ok());
    EXPECT_EQ(
        SitePermissions(folder.path()).allowed("https://a.example", SitePermission::Camera), std::nullopt);
    EXPECT_TRUE(SitePermissions::forget(folder.path()).ok()) << "nothing to forget is no error";
}

// A file that is not ours, or damaged, asks again rather than guessing; the next answer
// replaces it. Keys of a later version are passed over.
TEST(SitePermissions, AFileThatCannotBeReadCountsAsNoAnswers)
{
    // The cases are an empty file, cut-off JSON, the wrong top-level type, a string where a
    // boolean belongs, and text after valid JSON.
    for (std::string_view text : { "", "{", "[]", "{\"https://a.example\":{\"camera\":\"yes\"}}",
             "{\"https://a.example\":{\"camera\":true}} x" }) {
        TemporaryFolder folder;
        write(folder.path() / SitePermissions::file_name, text);
        SitePermissions permissions(folder.path());
        EXPECT_EQ(permissions.allowed("https://a.example", SitePermission::Camera), std::nullopt) << text;
        SitePermission const camera[] = { SitePermission::Camera };
        ASSERT_TRUE(permissions.remember("https://a.example", camera, false).ok());
        // A new instance reads false, so remember wrote over the bad file instead of failing on
        // it.
        EXPECT_EQ(SitePermissions(folder.path()).allowed("https://a.example", SitePermission::Camera), false);
    }
    TemporaryFolder folder;
    // The unknown kind midi and the empty object for b.example leave the file readable, so camera
    // still reads true.
    write(folder.path() / SitePermissions::file_name,
        R"({"https://a.example":{"camera":true,"midi":true},"https://b.example":{}})");
    EXPECT_EQ(SitePermissions(folder.path()).allowed("https://a.example", SitePermission::Camera), true);
}

TEST(SitePermissions, Questions)
{
    struct Case {
        std::vector<SitePermission> asked;
        std::string_view question;
    } const cases[] = {
        { { SitePermission::Location }, "a.example wants to know your location" },
        { { SitePermission::Notifications }, "a.example wants to show notifications" },
        { { SitePermission::Camera }, "a.example wants to use your camera" },
        { { SitePermission::Camera, SitePermission::Microphone },
            "a.example wants to use your camera and microphone" },
    };
    // Each kind has its own verb phrase, and two device kinds share one phrase joined by "and".
    for (auto const& c : cases)
        EXPECT_EQ(permission_question("a.example", c.asked), c.question);
}

}
}
