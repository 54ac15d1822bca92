// The desktop's colour scheme, as the Settings portal tells it, on the program's
// window: the page's prefers-color-scheme and the program's own find bar follow it
// from the start and as it changes, and "no preference" leaves the theme's own choice.
#include "desktop_support.h"
#include "page_support.h"
#include "settings_portal_service.h"

#include "harness/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

struct Colour {
    int red { 0 };
    int green { 0 };
    int blue { 0 };

    int brightness() const { return (red + green + blue) / 3; }
    // The page's own background (pages/colour-scheme.html), of no theme.
    bool is_the_pages() const { return green > 150 && red < 80 && blue < 80; }
};

std::ostream& operator<<(std::ostream& out, Colour const& colour)
{
    return out << "rgb(" << colour.red << ", " << colour.green << ", " << colour.blue << ")";
}

// The mean colour of a part of the screen, as the user sees it.
Colour screen_colour(Geometry const& part, std::source_location where = std::source_location::current())
{
    auto const out = checked_output(
        { "/usr/bin/python3", E2E_SCREEN_COLOUR, std::to_string(part.x), std::to_string(part.y),
            std::to_string(part.width), std::to_string(part.height) },
        10s, where);
    Colour colour;
    std::istringstream fields(out);
    if (!(fields >> colour.red >> colour.green >> colour.blue))
        throw HarnessFailure("a colour that does not read: " + out, where);
    return colour;
}

// A strip along the bottom of the window's client area, where the find bar shows.
Colour bottom_strip(XWindow const& window, std::source_location where = std::source_location::current())
{
    auto const area = window.geometry(where);
    return screen_colour({ area.x + 10, area.y + area.height - 14, area.width - 20, 8 }, where);
}

// The text the window shows, as the user would copy it: everything selected, read
// back from the X primary selection.
std::string shown_text(XWindow const& window)
{
    window.press_keys("ctrl+a");
    return run_command({ "xclip", "-o", "-selection", "primary" }).out;
}

class ColourScheme : public Session {
protected:
    void SetUp() override
    {
        server.route("/", [](Request const&) { return Response::redirect("/colour-scheme.html"); });
    }
};

TEST_F(ColourScheme, ThePageAndTheProgramsOwnPartsFollowTheDesktop)
{
    SettingsPortal portal(1);
    auto& run = start(corvana);
    // Dark from the page's first script on, with no light moment before.
    EXPECT_EQ(server.wait_report("dark"), "true");
    portal.wait_reads(1);
    auto const& window = run.window();
    wait_until_page_takes_input(server, window);
    press_chord(window, "ctrl+f");
    Colour bar;
    wait_until(
        [&] {
            bar = bottom_strip(window);
            return !bar.is_the_pages();
        },
        "the find bar");
    EXPECT_LT(bar.brightness(), 110) << "the find bar is not dark: " << bar;

    // The user chooses light while the program runs.
    portal.change_colour_scheme(2);
    EXPECT_EQ(server.wait_report("dark"), "false");
    wait_until([&] { return bottom_strip(window).brightness() > 170; }, "a light find bar");

    // And dark again.
    portal.change_colour_scheme(1);
    EXPECT_EQ(server.wait_report("dark"), "true");
    wait_until([&] { return bottom_strip(window).brightness() < 110; }, "a dark find bar again");
}

// On Wayland too, where GTK draws the window's title bar with the theme.
TEST_F(ColourScheme, ThePageFollowsTheDesktopOnWayland)
{
    SettingsPortal portal(1);
    RunOptions wayland;
    wayland.display = DisplayServer::Wayland;
    start(corvana, wayland);
    EXPECT_EQ(server.wait_report("dark"), "true");
    portal.wait_reads(1);
    portal.change_colour_scheme(2);
    EXPECT_EQ(server.wait_report("dark"), "false");
}

// A portal of the first version answers Read alone, with the value in one more variant.
TEST_F(ColourScheme, TheFirstVersionOfThePortalIsReadToo)
{
    SettingsPortal portal(1, SettingsPortal::Version::First);
    start(corvana);
    EXPECT_EQ(server.wait_report("dark"), "true");
}

TEST_F(ColourScheme, NoPreferenceLeavesTheThemesOwnChoice)
{
    // The user's GTK settings ask for the theme's dark variant.
    std::filesystem::create_directories(sandbox.config_home() / "gtk-3.0");
    std::ofstream(sandbox.config_home() / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-application-prefer-dark-theme=true\n";
    SettingsPortal portal(2);
    start(corvana);
    // The desktop's light scheme comes before the theme's own choice.
    EXPECT_EQ(server.wait_report("dark"), "false");
    portal.wait_reads(1);
    // No preference is not light: the theme is dark again, as its settings say.
    portal.change_colour_scheme(0);
    EXPECT_EQ(server.wait_report("dark"), "true");
}

// The program's page for a site that can't be reached is dark in a dark scheme.
TEST_F(ColourScheme, TheProgramsPageOfAnUnreachableSiteFollowsTheDesktop)
{
    SettingsPortal portal(1);
    auto& run = start(E2E_TEST_PROGRAM(CORVANA_E2E_UNREACHABLE));
    auto const& window = run.window();
    wait_until([&] { return shown_text(window).find("cannot reach the site") != std::string::npos; },
        "the program's page", 30s);
    // Nothing selected any more: the page as it shows.
    window.click(5, 5);
    auto const area = window.geometry();
    wait_until([&] { return screen_colour(area).brightness() < 60; }, "a dark page");
}

}
}
