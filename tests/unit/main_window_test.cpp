/*
 * Tests how start-up turns the built-in app config into the main window on a FakeApplication:
 * which entry is used, what options and initialization scripts the window gets, and which fatal
 * messages stop the build. build validates the config first and calls build_main_window only with
 * the resulting plan, so a refused config creates no window.
 */
#include "app/main_window.h"
#include "app/this_system.h"
#include "fake_application.h"
#include "generated/program_documents.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

using testing::FakeApplication;
using testing::FakeWindow;

PageScripts const& scripts = generated::program_documents.page_scripts;

QuarnConfig built_in_config()
{
    // Loaded from the config embedded in the program; each test then changes its own copy.
    auto config = load_app_config(generated::program_documents.app_config);
    EXPECT_TRUE(config.ok());
    return *config;
}

// The main window as start-up builds it: from the plan of the checked config, or
// not at all, with the fatal message of the first error.
Result<Window*> build(Application& application, QuarnConfig const& config, std::filesystem::path data_dir)
{
    // A validation failure keeps only its message, the form in which start-up reports it.
    auto plan = validate_app_config(config);
    if (!plan)
        return fail(plan.error().message);
    return build_main_window(application, *plan, std::move(data_dir), generated::program_documents);
}

TEST(MainWindow, EachSystemReadsItsOwnMemberOfAPerPlatformSetting)
{
    PlatformSpecific<std::string> const agent { .macos = "m", .linux = "l", .windows = "w" };
    EXPECT_EQ(for_system(agent, System::Linux), "l");
    EXPECT_EQ(for_system(agent, System::Windows), "w");
    // Without a system argument for_system uses this_system and returns a reference to the member,
    // which the address comparison checks; on any system other than Windows it expects the linux
    // member.
    EXPECT_EQ(&for_system(agent), this_system == System::Windows ? &agent.windows : &agent.linux);
}

TEST(MainWindow, BuildsTheFirstEntryHiddenWithItsScriptsInOrder)
{
    FakeApplication application;
    auto config = built_in_config();
    WindowConfig second = config.windows.front();
    second.url = "https://second.example";
    // A second entry with its own URL is appended, yet the expectations below see only the first
    // entry's URL.
    config.windows.push_back(second);

    auto window = build(application, config, "/data/Corvana");
    ASSERT_TRUE(window.ok()) << window.error();
    auto const& options = static_cast<FakeWindow*>(*window)->options;
    EXPECT_EQ(options.label, "quarn");
    EXPECT_EQ(options.location, "https://corvana.example");
    EXPECT_EQ(options.title, "Corvana");
    EXPECT_FALSE(options.visible);
    EXPECT_EQ(options.user_agent, for_system(config.user_agent));
    EXPECT_EQ(options.inner_width, 1200);
    EXPECT_EQ(options.inner_height, 780);
    EXPECT_TRUE(options.resizable);
    EXPECT_FALSE(options.fullscreen);
    EXPECT_FALSE(options.always_on_top);
    EXPECT_EQ(options.profile_dir, "/data/Corvana");
    // Five scripts in this order: the first entry's configuration line, then toast, event, style
    // and custom.
    ASSERT_EQ(options.initialization_scripts.size(), 5u);
    EXPECT_EQ(options.initialization_scripts[0], configuration_line(config.windows.front()));
    EXPECT_EQ(options.initialization_scripts[1], scripts.toast);
    EXPECT_EQ(options.initialization_scripts[2], scripts.event);
    EXPECT_EQ(options.initialization_scripts[3], scripts.style);
    EXPECT_EQ(options.initialization_scripts[4], scripts.custom);
    // Equal data pointers show that the icon refers to the embedded tray image bytes, not a copy.
    EXPECT_EQ(options.icon_png.data(), generated::program_documents.tray_image.data());
}

TEST(MainWindow, StopsWithTheFatalMessages)
{
    struct Case {
        std::string_view url_type;
        std::string_view message;
    } const cases[] = {
        { "Web", "url type can only be web or local" },
        { "LOCAL", "url type can only be web or local" },
        { "", "url type can only be web or local" },
    };
    // url_type is compared case-sensitively and an empty value is refused; no window is created in
    // any of these cases.
    for (auto const& c : cases) {
        FakeApplication application;
        auto config = built_in_config();
        config.windows.front().url_type = c.url_type;
        auto window = build(application, config, "/data");
        ASSERT_FALSE(window.ok());
        EXPECT_EQ(window.error(), c.message);
        EXPECT_TRUE(application.windows.empty());
    }

    FakeApplication application;
    auto config = built_in_config();
    // No window is built from what start-up refuses, size and shortcut included.
    config.windows.front().width = -5;
    EXPECT_EQ(
        build(application, config, "/data").error(), "width must be from 1 to 16384 logical pixels, not -5");
    config.windows.clear();
    EXPECT_EQ(build(application, config, "/data").error(), "At least one window configuration is required");

    application.refuse_windows = true;
    // When the shell refuses, its own error follows the fixed prefix.
    EXPECT_EQ(build(application, built_in_config(), "/data").error(), "Failed to build window: refused");
}

TEST(MainWindow, LocalEntriesAreBuiltLikeWebEntries)
{
    FakeApplication application;
    auto config = built_in_config();
    // A local entry's url is passed on unchanged as the location.
    config.windows.front().url_type = "local";
    config.windows.front().url = "index.html";
    auto window = build(application, config, "/data");
    ASSERT_TRUE(window.ok());
    EXPECT_EQ(static_cast<FakeWindow*>(*window)->options.location, "index.html");
}

}
}
