/*
 * Drives the tray icon's window directly with the messages the shell and the mouse would send, and
 * checks what reaches the handler. tray_image reads the file named by QUARN_TRAY_IMAGE, and
 * icon_from_png turns its bytes into an icon of the asked size or an error. The Tray fixture
 * builds a 16-pixel icon and creates the TrayIcon with a handler that appends each TrayEvent to
 * events. The menu test shares menu_labels with a timer callback that runs inside the popup menu's
 * own loop.
 */
#include "platform/win32/tray_icon.h"

#include "message_pump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace quarn::win32 {
namespace {

using namespace std::chrono_literals;
using testing::pump_until;

// Reads the whole file in binary mode; a file that cannot be opened yields an empty string, which
// the scaling test rejects before decoding.
std::string tray_image()
{
    std::ifstream file(QUARN_TRAY_IMAGE, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// GetIconInfo hands back bitmaps that the caller owns, so both the color and the mask bitmap are
// deleted once the color bitmap's size is read.
SIZE icon_size(HICON icon)
{
    ICONINFO info {};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return { bitmap.bmWidth, bitmap.bmHeight };
}

TEST(IconFromPng, ScalesTheTrayImageToTheIconSize)
{
    std::string const png = tray_image();
    ASSERT_FALSE(png.empty());
    for (int size : { 16, 24, 32 }) {
        auto icon = icon_from_png(png, size);
        ASSERT_TRUE(icon.ok()) << icon.error();
        SIZE const got = icon_size(icon->get());
        EXPECT_EQ(got.cx, size);
        EXPECT_EQ(got.cy, size);
    }
}

TEST(IconFromPng, BytesThatAreNoImageAreAnError)
{
    std::string const png = tray_image();
    // Empty input, plain text and the first 60 bytes of the real image, cut off mid-file, must
    // each fail with an error that begins with the same wording.
    for (std::string const& bytes : { std::string(), std::string("not an image"), png.substr(0, 60) }) {
        auto icon = icon_from_png(bytes, 16);
        ASSERT_FALSE(icon.ok()) << bytes.size();
        EXPECT_THAT(icon.error(), ::testing::StartsWith("the tray image "));
    }
}

struct Tray : ::testing::Test {
    void SetUp() override
    {
        auto icon = icon_from_png(tray_image(), 16);
        ASSERT_TRUE(icon.ok()) << icon.error();
        auto created = TrayIcon::create(build_system_tray(), std::move(*icon),
            [this](TrayEvent const& event) { events.push_back(event); });
        ASSERT_TRUE(created.ok()) << created.error();
        tray = std::move(*created);
    }

    // SendMessageW delivers the callback message synchronously, with the mouse message in lParam,
    // so any event it causes is already in events when this returns.
    void mouse(UINT message) { SendMessageW(tray->window(), TrayIcon::callback_message, 1, message); }

    std::vector<TrayEvent> events;
    std::unique_ptr<TrayIcon> tray;
};

TEST_F(Tray, TheIconIsAddedChangedAndAddedAgainWhenTheTaskbarRestarts)
{
    EXPECT_TRUE(tray->shown());
    EXPECT_TRUE(tray->show_balloon("Corvana", "A notification from the tray icon").ok());

    // Whether the notification area holds the icon: it takes a change only then.
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = tray->window();
    data.uID = TrayIcon::icon_id;
    data.uFlags = NIF_TIP;
    auto const held = [&data] { return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE; };
    // The shell broadcasts this registered message when the taskbar starts; sending it here acts
    // as a restart would.
    UINT const taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");

    // Explorer starts again with an empty notification area.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(held());
    SendMessageW(tray->window(), taskbar_created, 0, 0);
    EXPECT_TRUE(tray->shown());
    EXPECT_TRUE(held());
    // Explorer asks again while it holds the icon (the display's scale changed).
    SendMessageW(tray->window(), taskbar_created, 0, 0);
    EXPECT_TRUE(tray->shown());
    EXPECT_TRUE(held());
}

TEST_F(Tray, ClicksOnTheIconReachTheHandler)
{
    mouse(WM_LBUTTONUP);
    mouse(WM_LBUTTONDBLCLK);
    mouse(WM_MOUSEMOVE);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, TrayEvent::Kind::LeftClick);
    EXPECT_EQ(events[1].kind, TrayEvent::Kind::DoubleClick);
}

// What the open menu showed, read while its loop runs.
std::vector<std::wstring> menu_labels;

// Runs inside the menu's loop: reads the open menu's items, then chooses the second
// one with the keyboard.
void CALLBACK choose_second_item(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND const menu_window = FindWindowW(L"#32768", nullptr);
    // The timer fires every 100 ms until the menu window exists; returning without killing it
    // tries again on the next tick.
    if (!menu_window)
        return;
    KillTimer(nullptr, timer);
    // MN_GETHMENU asks the menu window for the menu it shows, so its items can be read by
    // position.
    auto const menu = reinterpret_cast<HMENU>(SendMessageW(menu_window, MN_GETHMENU, 0, 0));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t label[64] {};
        GetMenuStringW(menu, static_cast<UINT>(i), label, 64, MF_BYPOSITION);
        menu_labels.emplace_back(label);
    }
    // The first Down selects the first item and the second selects Hide; Return chooses it and
    // closes the menu, so the handler gets item_id "hide_app".
    for (WPARAM key : { VK_DOWN, VK_DOWN, VK_RETURN })
        PostMessageW(menu_window, WM_KEYDOWN, key, 0);
}

TEST_F(Tray, ARightClickOpensTheMenuAndTheChosenItemsIdReachesTheHandler)
{
    menu_labels.clear();
    // The timer is set before the click because the menu's loop runs while the click is being
    // handled, and the callback can only run from that loop.
    SetTimer(nullptr, 0, 100, choose_second_item);
    mouse(WM_RBUTTONUP);
    // The predicate never holds, so this pumps for the full 100 ms and handles any message that
    // choosing the item left queued.
    pump_until([] { return false; }, 100ms);

    EXPECT_THAT(menu_labels, ::testing::ElementsAre(L"Show", L"Hide", L"Quit"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, TrayEvent::Kind::RightClick);
    EXPECT_EQ(events[1].kind, TrayEvent::Kind::MenuItemClick);
    EXPECT_EQ(events[1].item_id, "hide_app");
}

}
}
