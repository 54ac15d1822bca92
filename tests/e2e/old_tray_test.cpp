// The tray icon where the panel is the old XEmbed system tray, which takes no
// StatusNotifierItem: the icon lands there once, and nothing is printed.
#include "desktop_support.h"
#include "harness/process.h"

#include <regex>

namespace e2e {
namespace {

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);

class OldSystemTray : public Session { };

// The windows inside the tray's panel, as the X server lists them; none while
// the panel is not there yet.
std::optional<std::size_t> windows_in_panel()
{
    std::smatch panel;
    auto const tree = checked_output({ "xwininfo", "-root", "-tree" });
    if (!std::regex_search(tree, panel, std::regex(R"((0x[0-9a-f]+) "panel": \("panel" "trayer"\))")))
        return std::nullopt;
    auto const inside = checked_output({ "xwininfo", "-tree", "-id", panel[1].str() });
    std::regex const window(R"(\n\s+0x[0-9a-f]+ )");
    auto const windows
        = std::distance(std::sregex_iterator(inside.begin(), inside.end(), window), std::sregex_iterator());
    return static_cast<std::size_t>(windows);
}

TEST_F(OldSystemTray, TakesTheIconOnceAndNothingIsPrinted)
{
    Process panel({ "trayer", "--edge", "top", "--widthtype", "pixel", "--width", "200" });
    wait_until([] { return windows_in_panel().has_value(); }, "the old system tray");
    auto const empty = *windows_in_panel();

    auto& run = start(corvana);
    run.window();
    (void)server.wait_report("page");
    wait_until([&] { return windows_in_panel() > empty; }, "the icon in the tray");
    run.close();
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.stderr_text(), "");
}

}
}
