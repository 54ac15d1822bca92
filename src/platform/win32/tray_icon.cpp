#include "platform/win32/tray_icon.h"

#include "platform/win32/system_error.h"
#include "platform/win32/wide_text.h"

#include <algorithm>

namespace quarn::win32 {

namespace {

// Copies UTF-8 text into a fixed field of NOTIFYICONDATAW, cut where it must be
// without splitting a surrogate pair.
template<std::size_t N>
void copy_field(wchar_t (&field)[N], std::string const& text)
{
    std::wstring wide = to_wide(text);
    if (wide.size() >= N) {
        wide.resize(N - 1);
        if (wide.back() >= 0xD800 && wide.back() <= 0xDBFF)
            wide.pop_back();
    }
    std::copy(wide.begin(), wide.end(), field);
    field[wide.size()] = L'\0';
}

}

TrayIcon::TrayIcon(std::function<void(TrayEvent const&)> handler)
    : m_handler(std::move(handler))
{
}

Result<std::unique_ptr<TrayIcon>> TrayIcon::create(
    TrayDescription const& description, IconHandle image, std::function<void(TrayEvent const&)> handler)
{
    std::unique_ptr<TrayIcon> tray(new TrayIcon(std::move(handler)));
    tray->m_image = std::move(image);
    if (!description.menu.empty()) {
        tray->m_menu = CreatePopupMenu();
        if (!tray->m_menu)
            return fail("cannot make the tray menu: " + system_message(GetLastError()));
        for (auto const& item : description.menu) {
            tray->m_item_ids.push_back(item.id);
            // Labels are shown as they are: an ampersand is no mnemonic.
            std::wstring label = to_wide(item.label);
            for (std::size_t at = label.find(L'&'); at != std::wstring::npos; at = label.find(L'&', at + 2))
                label.insert(at, 1, L'&');
            AppendMenuW(tray->m_menu, MF_STRING, tray->m_item_ids.size(), label.c_str());
        }
    }
    tray->m_taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
    TrayIcon* self = tray.get();
    tray->m_window = QUARN_TRY(HiddenWindow::create([self](UINT message, WPARAM wparam, LPARAM lparam) {
        return self->on_message(message, wparam, lparam);
    }));
    // A program that runs with more rights than Explorer hears the taskbar's restart
    // only when it lets the message through.
    ChangeWindowMessageFilterEx(tray->m_window->handle(), tray->m_taskbar_created, MSGFLT_ALLOW, nullptr);
    tray->add();
    return tray;
}

TrayIcon::~TrayIcon()
{
    if (m_shown) {
        NOTIFYICONDATAW data = icon_data();
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    m_window.reset();
    if (m_menu)
        DestroyMenu(m_menu);
}

NOTIFYICONDATAW TrayIcon::icon_data() const
{
    NOTIFYICONDATAW data {};
    data.cbSize = sizeof data;
    data.hWnd = m_window->handle();
    data.uID = icon_id;
    return data;
}

void TrayIcon::add()
{
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = callback_message;
    data.hIcon = m_image.get();
    m_shown = Shell_NotifyIconW(NIM_ADD, &data);
}

Result<void> TrayIcon::show_balloon(std::string const& title, std::string const& text)
{
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_ERROR;
    copy_field(data.szInfoTitle, title);
    copy_field(data.szInfo, text);
    if (!m_shown || !Shell_NotifyIconW(NIM_MODIFY, &data))
        return fail("the notification area does not take the balloon");
    return {};
}

std::optional<LRESULT> TrayIcon::on_message(UINT message, WPARAM, LPARAM lparam)
{
    if (message == m_taskbar_created && message != 0) {
        // Explorer started again with an empty notification area, or (after a change
        // of the display's scale) it asks for the icons again while it holds them:
        // whatever it has of the icon goes first.
        NOTIFYICONDATAW data = icon_data();
        Shell_NotifyIconW(NIM_DELETE, &data);
        add();
        return 0;
    }
    if (message != callback_message)
        return std::nullopt;
    switch (LOWORD(lparam)) {
    case WM_LBUTTONUP:
        m_handler(TrayEvent { TrayEvent::Kind::LeftClick });
        break;
    case WM_LBUTTONDBLCLK:
        m_handler(TrayEvent { TrayEvent::Kind::DoubleClick });
        break;
    case WM_RBUTTONUP:
        m_handler(TrayEvent { TrayEvent::Kind::RightClick });
        open_menu();
        break;
    }
    return 0;
}

void TrayIcon::open_menu()
{
    if (!m_menu)
        return;
    POINT pointer {};
    GetCursorPos(&pointer);
    // The menu closes when the user clicks elsewhere only if the program's window is
    // in the foreground while it is open; the empty message afterwards lets the
    // menu's loop finish before the next click on the icon.
    SetForegroundWindow(m_window->handle());
    UINT const command = static_cast<UINT>(TrackPopupMenuEx(m_menu,
        TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_BOTTOMALIGN, pointer.x,
        pointer.y, m_window->handle(), nullptr));
    PostMessageW(m_window->handle(), WM_NULL, 0, 0);
    if (command >= 1 && command <= m_item_ids.size())
        m_handler(TrayEvent { TrayEvent::Kind::MenuItemClick, m_item_ids[command - 1] });
}

}
