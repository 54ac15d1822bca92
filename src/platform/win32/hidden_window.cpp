/*
 * Makes a never-shown window that passes messages to a handler. It registers its class once per
 * process and creates the window with DefWindowProcW as its procedure. It then stores the object's
 * pointer in the window's user data and swaps in `procedure`, which hands each message to the
 * handler and falls back to DefWindowProcW when the handler returns nothing. The destructor puts
 * DefWindowProcW back before destroying the window, so the messages that destruction sends never
 * reach the handler.
 */
#include "platform/win32/hidden_window.h"

#include "platform/win32/system_error.h"

namespace quarn::win32 {

namespace {

constexpr wchar_t class_name[] = L"QuarnHiddenWindow";

Result<void> register_class()
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name;
    // A second registration in the same process fails with ERROR_CLASS_ALREADY_EXISTS; that counts
    // as success, so `create` may run any number of times.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("cannot register the hidden window's class: " + system_message(GetLastError()));
    return {};
}

}

HiddenWindow::HiddenWindow(Handler handler)
    : m_handler(std::move(handler))
{
}

Result<std::unique_ptr<HiddenWindow>> HiddenWindow::create(Handler handler)
{
    QUARN_TRY_VOID(register_class());
    // The object is made before the window so that its address can go into the window right after
    // creation; on any failure below, the unique_ptr frees it.
    std::unique_ptr<HiddenWindow> window(new HiddenWindow(std::move(handler)));
    HWND const handle = CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!handle)
        return fail("cannot create a hidden window: " + system_message(GetLastError()));
    // The class's procedure is DefWindowProcW, so nothing arrives for this object
    // before it is in place.
    window->m_window = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure));
    return window;
}

HiddenWindow::~HiddenWindow()
{
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
    DestroyWindow(m_window);
}

LRESULT CALLBACK HiddenWindow::procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Zero until `create` has stored the pointer; in that case every message goes straight to
    // DefWindowProcW.
    auto* self = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (self) {
        if (auto answer = self->m_handler(message, wparam, lparam))
            return *answer;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

}
