// How the web engine draws pages on each machine: without its compositing where the
// device folder holds nothing that draws graphics, without its DMA-BUF renderer under
// NVIDIA's own driver, unless the user has chosen for the engine; and the programs
// this one opens never inherit the choice.
#include "../unit/environment_fixture.h"
#include "platform/gtk/page_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarn::shell {
namespace {

using quarn::testing::fixed_environment;
using quarn::testing::TemporaryFolder;

// Name of the engine variable that page_drawing_variables lists when no device draws graphics, and
// that choose_page_drawing sets to "1" in the process environment, as the tests below expect.
constexpr char variable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";
// Name of the engine variable that page_drawing_variables lists whenever nvidia_driver is true,
// whether or not a device draws.
constexpr char dmabuf_variable[] = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Creates an empty regular file for each name under `dev`. The tests then show that
// graphics_devices goes by which names exist in the folder, since none of these files is a real
// device node.
void make_devices(std::filesystem::path const& dev, std::vector<char const*> const& names)
{
    for (auto const* name : names) {
        // For "dri/card0" this makes dev/dri first. For a bare name such as "null" the parent is
        // `dev` itself, which already exists, so the call does nothing.
        std::filesystem::create_directories((dev / name).parent_path());
        std::ofstream(dev / name).close();
    }
}

// Each row is a fresh folder holding the listed names and the two flags expected from it. For
// example, "dri/card0" alone does not draw, "dri/renderD129" does, and "dri/renderD" with no
// number does not. "nvidiactl0" is not "nvidiactl", so it leaves nvidia_driver false.
TEST(PageDrawing, OnlyARenderNodeOrAnNvidiaDeviceDrawsGraphicsAndOnlyNvidiactlShowsNvidiasOwnDriver)
{
    struct Case {
        std::vector<char const*> devices;
        bool draws;
        bool nvidia_driver;
    };
    Case const cases[] = {
        { {}, false, false },
        { { "null", "tty0" }, false, false },
        { { "dri/card0" }, false, false },
        // The free driver of NVIDIA's GPUs (nouveau) offers these alone, as others do.
        { { "dri/card0", "dri/renderD128" }, true, false },
        { { "dri/renderD129" }, true, false },
        { { "dri/renderD" }, false, false },
        // NVIDIA's own driver, with and without a GPU of its own; its DRM driver
        // (nvidia-drm) adds card and render nodes.
        { { "nvidiactl", "nvidia-modeset" }, false, true },
        { { "nvidiactl", "nvidia0" }, true, true },
        { { "nvidiactl", "nvidia0", "nvidia-modeset", "dri/card0", "dri/renderD128" }, true, true },
        // A laptop's own GPU beside an NVIDIA one under NVIDIA's driver.
        { { "dri/renderD128", "dri/renderD129", "nvidiactl", "nvidia0" }, true, true },
        { { "nvidiactl0", "nvidia-uvm" }, false, false },
    };
    // Each case gets its own TemporaryFolder, so names from one row never reach the next.
    for (auto const& each : cases) {
        TemporaryFolder dev;
        make_devices(dev.path(), each.devices);
        // Space-separated list of the row's names, only for the failure messages.
        std::string names;
        for (auto const* name : each.devices)
            names += std::string(name) + " ";
        auto const devices = graphics_devices(dev.path());
        EXPECT_EQ(devices.draw, each.draws) << "devices: " << names;
        // has_graphics_device is checked against the same `draws` flag, so it must agree with
        // graphics_devices().draw on every row.
        EXPECT_EQ(has_graphics_device(dev.path()), each.draws) << "devices: " << names;
        EXPECT_EQ(devices.nvidia_driver, each.nvidia_driver) << "devices: " << names;
    }
    // A folder that cannot be read gives both flags false rather than failing.
    auto const unreadable = graphics_devices("/no/such/dev");
    EXPECT_FALSE(unreadable.draw) << "a device folder that cannot be read";
    EXPECT_FALSE(unreadable.nvidia_driver) << "a device folder that cannot be read";
}

// page_drawing_variables must return the names in this order, compositing first. Any user value,
// even "" or "0", removes only its own name. For example, draw false with the driver present and
// the dmabuf variable set to "1" leaves only the compositing variable.
TEST(PageDrawing, TheVariablesSetAreThoseOfTheDevicesThatTheUserHasNotSet)
{
    struct Case {
        GraphicsDevices devices;
        // The transparent comparator std::less<> allows lookups by string_view or char pointer
        // without building a std::string.
        std::map<std::string, std::string, std::less<>> environment;
        std::vector<std::string> variables;
    };
    Case const cases[] = {
        { { .draw = true, .nvidia_driver = false }, {}, {} },
        { { .draw = false, .nvidia_driver = false }, {}, { variable } },
        { { .draw = true, .nvidia_driver = true }, {}, { dmabuf_variable } },
        { { .draw = false, .nvidia_driver = true }, {}, { variable, dmabuf_variable } },
        // The user's own values stand, whatever they are.
        { { .draw = true, .nvidia_driver = true }, { { dmabuf_variable, "0" } }, {} },
        { { .draw = true, .nvidia_driver = true }, { { dmabuf_variable, "" } }, {} },
        { { .draw = false, .nvidia_driver = true }, { { variable, "0" } }, { dmabuf_variable } },
        { { .draw = false, .nvidia_driver = true }, { { dmabuf_variable, "1" } }, { variable } },
        // One engine variable does not stand for another.
        { { .draw = true, .nvidia_driver = true }, { { variable, "1" } }, { dmabuf_variable } },
    };
    for (auto const& each : cases) {
        std::vector<std::string> chosen;
        // The returned char pointers are copied into strings so that EXPECT_EQ compares text and
        // order rather than addresses.
        for (auto const* name : page_drawing_variables(each.devices, fixed_environment(each.environment)))
            chosen.emplace_back(name);
        EXPECT_EQ(chosen, each.variables)
            << "draw " << each.devices.draw << ", NVIDIA's driver " << each.devices.nvidia_driver << ", "
            << each.environment.size() << " variables set";
    }
}

// choose_page_drawing writes to the real process environment. Clearing both variables before and
// after each test keeps one test's choice out of the next.
class ChosenDrawing : public ::testing::Test {
protected:
    void SetUp() override { unset_both(); }
    void TearDown() override { unset_both(); }
    static void unset_both()
    {
        ::unsetenv(variable);
        ::unsetenv(dmabuf_variable);
    }
    // The device folder starts empty in each test, which means nothing draws.
    TemporaryFolder dev;
};

// The environment a program opened by this one gets: NAME=value entries.
std::vector<std::string> launched_environment()
{
    // The launch context's environment is a newly allocated null-terminated string array. The
    // unique_ptr frees it with g_strfreev when the function returns.
    auto const context = launch_context_for_other_programs();
    std::unique_ptr<char*, decltype(&g_strfreev)> entries(
        g_app_launch_context_get_environment(context.get()), g_strfreev);
    std::vector<std::string> found;
    // The loop stops at the terminating null entry and also accepts a null array.
    for (auto** entry = entries.get(); entry && *entry; ++entry)
        found.emplace_back(*entry);
    return found;
}

// Matches on the "NAME=" prefix, so that a variable whose name only begins with `name`, such as
// PATHS when `name` is PATH, is not counted.
bool has_variable(std::vector<std::string> const& environment, std::string const& name)
{
    for (auto const& entry : environment) {
        if (entry.starts_with(name + "="))
            return true;
    }
    return false;
}

// With no devices the variable is set to "1". After it is removed and a render node is added, a
// second call leaves it unset.
TEST_F(ChosenDrawing, CompositingIsOffOnlyWhereNoDeviceDrawsGraphics)
{
    choose_page_drawing(process_environment(), dev.path());
    ASSERT_NE(std::getenv(variable), nullptr);
    EXPECT_STREQ(std::getenv(variable), "1");

    ::unsetenv(variable);
    make_devices(dev.path(), { "dri/renderD128" });
    choose_page_drawing(process_environment(), dev.path());
    EXPECT_EQ(std::getenv(variable), nullptr);
}

// nvidia0 draws, so compositing stays on while the dmabuf variable is set. The launch context
// drops both variables but passes PATH on.
TEST_F(ChosenDrawing, NvidiasOwnDriverGetsNoDmabufRendererAndTheProgramsItOpensKeepTheirOwn)
{
    make_devices(dev.path(), { "nvidiactl", "nvidia0", "nvidia-modeset" });
    choose_page_drawing(process_environment(), dev.path());
    EXPECT_STREQ(std::getenv(dmabuf_variable), "1");
    EXPECT_EQ(std::getenv(variable), nullptr) << "NVIDIA's GPU draws graphics";
    auto const launched = launched_environment();
    EXPECT_FALSE(has_variable(launched, dmabuf_variable));
    EXPECT_FALSE(has_variable(launched, variable));
    EXPECT_TRUE(has_variable(launched, "PATH")) << "the rest of the environment is passed on";
}

// Values already set to "0" are kept as they are, and because choose_page_drawing did not set
// them, programs launched from this one still receive them.
TEST_F(ChosenDrawing, TheUsersOwnChoiceStandsAndReachesTheProgramsItOpens)
{
    ::setenv(variable, "0", 1);
    ::setenv(dmabuf_variable, "0", 1);
    make_devices(dev.path(), { "nvidiactl", "nvidia-modeset" });
    choose_page_drawing(process_environment(), dev.path());
    EXPECT_STREQ(std::getenv(variable), "0");
    EXPECT_STREQ(std::getenv(dmabuf_variable), "0");
    auto const launched = launched_environment();
    EXPECT_TRUE(has_variable(launched, variable));
    EXPECT_TRUE(has_variable(launched, dmabuf_variable));
}

}
}
