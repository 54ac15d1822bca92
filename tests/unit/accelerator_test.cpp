/*
 * Tests parse_accelerator against one table of texts it must accept, each with its expected
 * modifier bits and key, and one table of texts it must refuse, each with the exact error message.
 * The accepted rows show several rules. Case and whitespace around "+" do not matter. Aliases fold
 * into one bit: CmdOrCtrl into Control, Cmd and Command into Super, Option into Alt. A repeated
 * modifier is harmless. Single letters come back upper-cased.
 */
#include "core/config/accelerator.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Each modifier as a plain byte, so that table rows can combine them with |.
constexpr std::uint8_t shift = static_cast<std::uint8_t>(Modifier::Shift);
constexpr std::uint8_t control = static_cast<std::uint8_t>(Modifier::Control);
constexpr std::uint8_t alt = static_cast<std::uint8_t>(Modifier::Alt);
constexpr std::uint8_t super = static_cast<std::uint8_t>(Modifier::Super);

struct Accepted {
    char const* text;
    Accelerator expected;
};

// For example, "CommandOrControl+CmdOrControl+CommandOrCtrl+1" has three aliases that all fold
// into the Control bit, which gives {control, '1'}. "Super+Return" gives NamedKey::Enter.
Accepted const accepted[] = {
    { "Ctrl+Shift+P", { control | shift, 'P' } },
    { "ctrl+shift+p", { control | shift, 'P' } },
    { "Ctrl + Shift + P", { control | shift, 'P' } },
    { "\tCtrl\t+\nShift +  P  ", { control | shift, 'P' } },
    { "alt + space", { alt, NamedKey::Space } },
    { "CmdOrCtrl+F12", { control, NamedKey::F12 } },
    { "CommandOrControl+CmdOrControl+CommandOrCtrl+1", { control, '1' } },
    { "Option+Super+Cmd+Command+Z", { alt | super, 'Z' } },
    { "Shift+Shift+`", { shift, '`' } },
    { "Control+\\", { control, '\\' } },
    { "Alt+'", { alt, '\'' } },
    { "F1", { 0, NamedKey::F1 } },
    { "f24", { 0, NamedKey::F24 } },
    { "Ctrl+Plus", { control, NamedKey::Plus } },
    { "Ctrl+Num0", { control, NamedKey::Num0 } },
    { "Ctrl+numpad9", { control, NamedKey::Num9 } },
    { "Super+Return", { super, NamedKey::Enter } },
    { "Esc", { 0, NamedKey::Escape } },
    { "Shift+PageDown", { shift, NamedKey::PageDown } },
};

class AcceptedAccelerator : public ::testing::TestWithParam<Accepted> { };

// The key is compared as well as the modifiers, so an alias that maps to the wrong NamedKey fails
// here.
TEST_P(AcceptedAccelerator, ReadsModifiersAndKey)
{
    auto parsed = parse_accelerator(GetParam().text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->modifiers, GetParam().expected.modifiers);
    EXPECT_EQ(parsed->key, GetParam().expected.key);
}

INSTANTIATE_TEST_SUITE_P(Accelerator, AcceptedAccelerator, ::testing::ValuesIn(accepted));

struct Refused {
    char const* text;
    char const* error;
};

// Pieces are counted from 1 over the text split at "+". "Ctrl++A" therefore names piece 2, the
// empty piece between the two plus signs, and a blank text is piece 1. A modifier after the key,
// as in "A+Ctrl", is reported as following the key rather than as unknown. Function keys run from
// F1 to F24 with no leading zero, and number-pad keys from Num0 to Num9.
Refused const refused[] = {
    { "", "piece 1 of `` is empty" },
    { "   ", "piece 1 of `   ` is empty" },
    { "Ctrl+", "piece 2 of `Ctrl+` is empty" },
    { "+A", "piece 1 of `+A` is empty" },
    { "Ctrl++A", "piece 2 of `Ctrl++A` is empty" },
    { "Ctrl+ +A", "piece 2 of `Ctrl+ +A` is empty" },
    { "Ctrl+A+B", "`B` follows the key `A`; the key comes last" },
    { "A+Ctrl", "`Ctrl` follows the key `A`; the key comes last" },
    { "a + shift", "`shift` follows the key `a`; the key comes last" },
    { "Ctrl+Shift", "no key after the modifiers" },
    { "Ctrl+Hyper+A", "`Hyper` is neither a modifier nor a key" },
    { "Ctrl+AB", "`AB` is neither a modifier nor a key" },
    { "Ctrl+!", "`!` is neither a modifier nor a key" },
    { "Ctrl+F0", "`F0` is neither a modifier nor a key" },
    { "Ctrl+F25", "`F25` is neither a modifier nor a key" },
    { "Ctrl+F01", "`F01` is neither a modifier nor a key" },
    { "Ctrl+Num10", "`Num10` is neither a modifier nor a key" },
    { "Ctrl+\xc3\xa9", "`\xc3\xa9` is neither a modifier nor a key" },
};

class RefusedAccelerator : public ::testing::TestWithParam<Refused> { };

TEST_P(RefusedAccelerator, SaysWhichPieceIsWrong)
{
    // The whole message is compared, so its wording and the piece number are part of the contract.
    auto parsed = parse_accelerator(GetParam().text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Accelerator, RefusedAccelerator, ::testing::ValuesIn(refused));

}
}
