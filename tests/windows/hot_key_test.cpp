#include "platform/win32/hot_key.h"

#include "message_pump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace quarn::win32 {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

Accelerator accelerator(char const* text)
{
    auto parsed = parse_accelerator(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return *parsed;
}

TEST(HotKeyCode, MapsModifiersAndKeysToTheSystemsCodes)
{
    struct Case {
        char const* text;
        HotKeyCode code;
    };
    Case const cases[] = {
        { "Ctrl+Shift+P", { MOD_CONTROL | MOD_SHIFT, 'P' } },
        { "ctrl + shift + p", { MOD_CONTROL | MOD_SHIFT, 'P' } },
        { "alt + space", { MOD_ALT, VK_SPACE } },
        { "CmdOrCtrl+F12", { MOD_CONTROL, VK_F12 } },
        { "Super+Shift+F24", { MOD_WIN | MOD_SHIFT, VK_F24 } },
        { "Ctrl+Ctrl+7", { MOD_CONTROL, '7' } },
        { "Option+Num0", { MOD_ALT, VK_NUMPAD0 } },
        { "Ctrl+Num9", { MOD_CONTROL, VK_NUMPAD9 } },
        { "Ctrl+NumDecimal", { MOD_CONTROL, VK_DECIMAL } },
        { "Ctrl+`", { MOD_CONTROL, VK_OEM_3 } },
        { "Ctrl+[", { MOD_CONTROL, VK_OEM_4 } },
        { "Ctrl+]", { MOD_CONTROL, VK_OEM_6 } },
        { "Ctrl+,", { MOD_CONTROL, VK_OEM_COMMA } },
        { "Ctrl+=", { MOD_CONTROL, VK_OEM_PLUS } },
        { "Ctrl+Plus", { MOD_CONTROL, VK_OEM_PLUS } },
        { "Ctrl+-", { MOD_CONTROL, VK_OEM_MINUS } },
        { "Ctrl+.", { MOD_CONTROL, VK_OEM_PERIOD } },
        { "Ctrl+'", { MOD_CONTROL, VK_OEM_7 } },
        { "Ctrl+\\", { MOD_CONTROL, VK_OEM_5 } },
        { "Ctrl+;", { MOD_CONTROL, VK_OEM_1 } },
        { "Ctrl+/", { MOD_CONTROL, VK_OEM_2 } },
        { "Shift+Enter", { MOD_SHIFT, VK_RETURN } },
        { "Ctrl+Escape", { MOD_CONTROL, VK_ESCAPE } },
        { "Ctrl+Backspace", { MOD_CONTROL, VK_BACK } },
        { "Ctrl+PageUp", { MOD_CONTROL, VK_PRIOR } },
        { "Ctrl+PageDown", { MOD_CONTROL, VK_NEXT } },
        { "Ctrl+ArrowLeft", { MOD_CONTROL, VK_LEFT } },
        { "PrintScreen", { 0, VK_SNAPSHOT } },
        { "Pause", { 0, VK_PAUSE } },
        { "VolumeMute", { 0, VK_VOLUME_MUTE } },
        { "MediaPreviousTrack", { 0, VK_MEDIA_PREV_TRACK } },
    };
    for (auto const& [text, code] : cases)
        EXPECT_EQ(hot_key_code(accelerator(text)), code) << text;
}

// Presses the keys in order and releases them in reverse, as the keyboard would.
void press(std::vector<WORD> const& keys)
{
    std::vector<INPUT> inputs;
    auto add = [&inputs](WORD key, DWORD flags) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = flags;
        inputs.push_back(input);
    };
    for (auto key : keys)
        add(key, 0);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        add(*key, KEYEVENTF_KEYUP);
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

// Wine does not honour MOD_NOREPEAT (each repeated key-down is a press there), so
// that holding the keys counts once is left to the system and not tested here.
TEST(HotKey, APressOfTheCombinationReachesTheHandler)
{
    int presses = 0;
    auto hot_key = HotKey::create(accelerator("Ctrl+Shift+F9"), [&presses] { ++presses; });
    ASSERT_TRUE(hot_key.ok()) << hot_key.error();

    press({ VK_CONTROL, VK_SHIFT, VK_F9 });
    EXPECT_TRUE(pump_until([&] { return presses == 1; }, 3s));
    press({ VK_CONTROL, VK_SHIFT, VK_F9 });
    EXPECT_TRUE(pump_until([&] { return presses == 2; }, 3s));
    // Another combination of the same key is not the hot key.
    press({ VK_CONTROL, VK_F9 });
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(presses, 2);
}

TEST(HotKey, ACombinationThatIsTakenFailsWithTheSystemsCause)
{
    // Held by the thread itself, as another program would hold it.
    ASSERT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, 'K'));
    auto taken = HotKey::create(accelerator("Ctrl+Alt+K"), [] {});
    ASSERT_FALSE(taken.ok());
    EXPECT_THAT(taken.error(), ::testing::HasSubstr("already registered"));
    UnregisterHotKey(nullptr, 7);

    // Once it is free, it can be had; and the object gives it back when it goes.
    auto registered = HotKey::create(accelerator("Ctrl+Alt+K"), [] {});
    ASSERT_TRUE(registered.ok()) << registered.error();
    registered->reset();
    EXPECT_TRUE(RegisterHotKey(nullptr, 7, MOD_CONTROL | MOD_ALT, 'K'));
    UnregisterHotKey(nullptr, 7);
}

}
}
