#pragma once

#include "app/tray_menu.h"
#include "core/result.h"
#include "platform/win32/hidden_window.h"
#include "platform/win32/png_icon.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace quarn::win32 {

// The icon in the taskbar's notification area (Shell_NotifyIconW) with its hidden
// window. Releasing the right mouse button over it opens the menu at the pointer,
// its bottom edge there; clicks and the chosen item's id reach the handler. When
// Explorer starts again ("TaskbarCreated"), the icon is added again. The icon leaves
// the notification area with the object.
class TrayIcon {
public:
    // The message that the notification area sends to window() with the icon's
    // mouse events (lParam's low word).
    static constexpr UINT callback_message = WM_APP + 1;
    // The icon's id among those of window().
    static constexpr UINT icon_id = 1;

    static Result<std::unique_ptr<TrayIcon>> create(
        TrayDescription const&, IconHandle image, std::function<void(TrayEvent const&)> handler);
    TrayIcon(TrayIcon const&) = delete;
    TrayIcon& operator=(TrayIcon const&) = delete;
    ~TrayIcon();

    // Whether the notification area holds the icon: it may be missing for a while,
    // until the taskbar (re)starts.
    bool shown() const { return m_shown; }
    // A balloon from the icon, which the system shows as a notification.
    Result<void> show_balloon(std::string const& title, std::string const& text);
    HWND window() const { return m_window->handle(); }

private:
    explicit TrayIcon(std::function<void(TrayEvent const&)> handler);
    std::optional<LRESULT> on_message(UINT message, WPARAM, LPARAM);
    NOTIFYICONDATAW icon_data() const;
    void add();
    void open_menu();

    std::function<void(TrayEvent const&)> m_handler;
    std::vector<std::string> m_item_ids; // the menu's command n is m_item_ids[n - 1]
    IconHandle m_image;
    HMENU m_menu { nullptr };
    std::unique_ptr<HiddenWindow> m_window;
    UINT m_taskbar_created { 0 };
    bool m_shown { false };
};

}
