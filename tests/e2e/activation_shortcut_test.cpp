// The activation shortcut from the keyboard, whichever program has the focus, and
// the texts and situations that stop start-up.
#include "desktop_support.h"
#include "harness/files.h"

#include <gmock/gmock.h>

namespace e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

TestProgram const corvana = E2E_TEST_PROGRAM(CORVANA_E2E);
TestProgram const corvana_shortcut = E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT);

class ActivationShortcut : public Session {
protected:
    void wait_shown(XWindow const& window, Shown expected)
    {
        wait_until([&] { return shown(window) == expected; }, std::string("the window ") + name_of(expected));
    }
};

struct Spelling {
    char const* name;
    TestProgram program;
};

class ShortcutSpelling : public ActivationShortcut, public ::testing::WithParamInterface<Spelling> { };

// Ctrl+Shift+P, ctrl+shift+p and "Ctrl + Shift + P" are one combination.
TEST_P(ShortcutSpelling, HidesTheWindowFromAnotherProgramAndBringsItBackFocused)
{
    auto& run = start(GetParam().program);
    auto const& window = run.window();
    XConnection x;
    auto const other = x.open_window();
    checked_output({ "xdotool", "windowactivate", "--sync", other });

    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Hidden);
    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Normal);
    wait_until([&] { return active_window_id() == window.id(); }, "the focus on the window");
}

INSTANTIATE_TEST_SUITE_P(ActivationShortcut, ShortcutSpelling,
    ::testing::Values(Spelling { "as_written", corvana_shortcut },
        Spelling { "lower_case", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_LOWER_CASE) },
        Spelling { "spaced", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_SPACED) }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ActivationShortcut, HoldingTheKeysTogglesOnce)
{
    auto& run = start(corvana_shortcut);
    auto const& window = run.window();
    MappingChanges changes(window.id());

    // Held past the keyboard's repeat delay, the key repeats a few dozen times.
    key_down("ctrl+shift+p");
    std::this_thread::sleep_for(1500ms);
    key_up("p");
    key_up("shift+ctrl");
    wait_shown(window, Shown::Hidden);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(changes.count(), 1) << "the window was shown and hidden more than once";

    type_keys("ctrl+shift+p");
    wait_shown(window, Shown::Normal);
}

TEST_F(ActivationShortcut, AnEmptyTextTakesNoKeyCombination)
{
    auto& run = start(corvana);
    auto const& window = run.window();
    XConnection x;
    EXPECT_TRUE(x.grab_key("p", { "ctrl", "shift" })) << "the program holds Ctrl+Shift+P";
    type_keys("ctrl+shift+p");
    std::this_thread::sleep_for(500ms);
    EXPECT_STREQ(name_of(shown(window)), name_of(Shown::Normal));
}

struct RefusedStart {
    char const* name;
    TestProgram program;
    char const* cause; // a regular expression for what follows the message
};

class RefusedShortcut : public ActivationShortcut, public ::testing::WithParamInterface<RefusedStart> { };

TEST_P(RefusedShortcut, StopsStartUpWithTheMessage)
{
    auto& run = start(GetParam().program);
    EXPECT_NE(run.wait_exit(), 0);
    EXPECT_THAT(lines(run.stderr_text()),
        Contains(MatchesRegex(std::string("Error registering global evoke shortcuts!: ") + GetParam().cause)))
        << run.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(ActivationShortcut, RefusedShortcut,
    ::testing::Values(RefusedStart { "trailing_plus", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_TRAILING_PLUS),
                          ".*piece 2 .*empty" },
        RefusedStart {
            "two_keys", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_TWO_KEYS), ".*`B` follows the key `A`.*" },
        RefusedStart { "modifier_after_key", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_MODIFIER_LAST),
            ".*`Ctrl` follows the key `A`.*" },
        RefusedStart { "only_spaces", E2E_TEST_PROGRAM(CORVANA_E2E_SHORTCUT_SPACES), ".*piece 1 .*empty" }),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ActivationShortcut, ACombinationAnotherClientHoldsStopsStartUp)
{
    XConnection other_program;
    ASSERT_TRUE(other_program.grab_key("p", { "ctrl", "shift" }));
    auto& run = start(corvana_shortcut);
    EXPECT_NE(run.wait_exit(), 0);
    std::string const message = "Error registering global evoke shortcuts!: "
                                "another X client has already taken this key combination";
    EXPECT_THAT(run.stderr_text(), HasSubstr(message));
}

}
}
