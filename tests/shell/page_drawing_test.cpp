// Which machines draw pages without the web engine's compositing: those whose device
// folder holds nothing that draws graphics, unless the user has chosen for the engine.
#include "../unit/environment_fixture.h"
#include "platform/gtk/page_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace quarn::shell {
namespace {

using quarn::testing::TemporaryFolder;

constexpr char variable[] = "WEBKIT_DISABLE_COMPOSITING_MODE";

void make_devices(std::filesystem::path const& dev, std::vector<char const*> const& names)
{
    for (auto const* name : names) {
        std::filesystem::create_directories((dev / name).parent_path());
        std::ofstream(dev / name).close();
    }
}

TEST(PageDrawing, OnlyARenderNodeOrAnNvidiaDeviceDrawsGraphics)
{
    struct Case {
        std::vector<char const*> devices;
        bool draws;
    };
    Case const cases[] = {
        { {}, false },
        { { "null", "tty0" }, false },
        { { "dri/card0" }, false },
        { { "dri/card0", "dri/renderD128" }, true },
        { { "dri/renderD129" }, true },
        { { "dri/renderD" }, false },
        { { "nvidiactl", "nvidia-modeset" }, false },
        { { "nvidiactl", "nvidia0" }, true },
    };
    for (auto const& each : cases) {
        TemporaryFolder dev;
        make_devices(dev.path(), each.devices);
        std::string names;
        for (auto const* name : each.devices)
            names += std::string(name) + " ";
        EXPECT_EQ(has_graphics_device(dev.path()), each.draws) << "devices: " << names;
    }
    EXPECT_FALSE(has_graphics_device("/no/such/dev")) << "a device folder that cannot be read";
}

class ChosenDrawing : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv(variable); }
    void TearDown() override { ::unsetenv(variable); }
    TemporaryFolder dev;
};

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

TEST_F(ChosenDrawing, TheUsersOwnChoiceStands)
{
    ::setenv(variable, "0", 1);
    choose_page_drawing(process_environment(), dev.path());
    EXPECT_STREQ(std::getenv(variable), "0");
}

}
}
