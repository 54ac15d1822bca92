#include "view_window.h"

#include "accelerator_key_args.h"
#include "key_names.h"

#include <windowsx.h>
#include <wrl/client.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace standin {

namespace {

constexpr wchar_t class_name[] = L"StandinViewWindow";
constexpr UINT_PTR retry_timer = 1;
// A start of the screencast fails while the page's renderer is being swapped in a
// navigation ("Not attached to an active page"); it is tried again after this long,
// for some ten seconds.
constexpr UINT retry_delay_ms = 200;
constexpr int start_tries = 50;
constexpr UINT_PTR refresh_timer = 2;
constexpr UINT refresh_delay_ms = 200;
constexpr int refresh_tries = 15;

// The zoom levels of the browser's own zoom keys, in percent.
constexpr std::array zoom_levels { 25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400,
    500 };
constexpr int zoom_default = 7;

// A notch of the wheel (WHEEL_DELTA) scrolls this many CSS pixels, as the browser
// scrolls on Windows.
constexpr double pixels_per_notch = 100;

HINSTANCE this_module()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&this_module), &module);
    return module;
}

bool register_class()
{
    WNDCLASSEXW window_class {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = this_module();
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = class_name;
    return RegisterClassExW(&window_class) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool held(int virtual_key)
{
    return GetKeyState(virtual_key) & 0x8000;
}

// The protocol's modifier bits: Alt 1, Ctrl 2, Meta 4, Shift 8.
int modifiers()
{
    return (held(VK_MENU) ? 1 : 0) | (held(VK_CONTROL) ? 2 : 0) | (held(VK_LWIN) || held(VK_RWIN) ? 4 : 0)
        | (held(VK_SHIFT) ? 8 : 0);
}

// The protocol's `buttons` bits from a mouse message's key state.
int buttons(WPARAM keys)
{
    return (keys & MK_LBUTTON ? 1 : 0) | (keys & MK_RBUTTON ? 2 : 0) | (keys & MK_MBUTTON ? 4 : 0)
        | (keys & MK_XBUTTON1 ? 8 : 0) | (keys & MK_XBUTTON2 ? 16 : 0);
}

char const* first_button(WPARAM keys)
{
    if (keys & MK_LBUTTON)
        return "left";
    if (keys & MK_RBUTTON)
        return "right";
    if (keys & MK_MBUTTON)
        return "middle";
    if (keys & MK_XBUTTON1)
        return "back";
    if (keys & MK_XBUTTON2)
        return "forward";
    return "none";
}

bool setting(std::function<bool()> const& read)
{
    return !read || read();
}

// The zoom keys: Ctrl with plus or minus (of the main keys or the keypad) goes one
// level in (1) or out (-1), Ctrl with 0 back to 100% (0).
std::optional<int> zoom_step(UINT virtual_key)
{
    if (!held(VK_CONTROL) || held(VK_MENU))
        return std::nullopt;
    switch (virtual_key) {
    case VK_OEM_PLUS:
    case VK_ADD:
        return 1;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        return -1;
    case '0':
    case VK_NUMPAD0:
        return 0;
    default:
        return std::nullopt;
    }
}

// A key press is an accelerator, as the controller's AcceleratorKeyPressed documents
// it, while Ctrl or Alt is held or when the key types no character; Shift never is
// one and Escape always is.
bool is_accelerator(UINT virtual_key)
{
    if (virtual_key == VK_SHIFT || virtual_key == VK_LSHIFT || virtual_key == VK_RSHIFT)
        return false;
    return virtual_key == VK_ESCAPE || held(VK_CONTROL) || held(VK_MENU)
        || MapVirtualKeyW(virtual_key, MAPVK_VK_TO_CHAR) == 0;
}

}

ViewWindow::ViewWindow(HWND parent, std::shared_ptr<DevTools> devtools, std::string session)
    : m_devtools(std::move(devtools))
    , m_session(std::move(session))
    , m_self(std::make_shared<ViewWindow*>(this))
    , m_zoom(zoom_default)
{
    if (!register_class()) {
        std::fprintf(
            stderr, "webview2-standin: cannot register the view window's class (%lu)\n", GetLastError());
        return;
    }
    m_window = CreateWindowExW(
        0, class_name, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr, this_module(), nullptr);
    if (!m_window) {
        std::fprintf(stderr, "webview2-standin: cannot create the view window (%lu)\n", GetLastError());
        return;
    }
    // The class's procedure is DefWindowProcW, so nothing arrives for this object
    // before it is in place.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedure));
    std::weak_ptr<ViewWindow*> self = m_self;
    m_listener
        = m_devtools->listen([self](std::string const& method, Json const& params, std::string const& from) {
              auto const alive = self.lock();
              if (alive && method == "Page.screencastFrame" && from == (*alive)->m_session)
                  (*alive)->screencast_frame(params);
          });
}

ViewWindow::~ViewWindow()
{
    m_devtools->unlisten(m_listener);
    stop_screencast();
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
        DestroyWindow(m_window);
    }
}

void ViewWindow::call(std::string const& method, Json params, DevTools::Reply reply)
{
    m_devtools->call(method, std::move(params), m_session, std::move(reply));
}

void ViewWindow::set_bounds(RECT bounds)
{
    m_bounds = bounds;
    m_start_tries_left = start_tries;
    if (m_window)
        MoveWindow(
            m_window, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    if (m_visible)
        start_screencast();
}

void ViewWindow::set_visible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_start_tries_left = start_tries;
    if (m_window)
        ShowWindow(m_window, visible ? SW_SHOWNA : SW_HIDE);
    if (visible)
        start_screencast();
    else
        stop_screencast();
}

void ViewWindow::focus()
{
    if (m_window)
        SetFocus(m_window);
}

void ViewWindow::set_accelerator_handler(AcceleratorHandler handler)
{
    m_accelerator = std::move(handler);
}

void ViewWindow::set_browser_key_settings(BrowserKeySettings settings)
{
    m_settings = std::move(settings);
}

// Frames of the view's size at most, each sent once the one before is acknowledged.
// A page that does not change sends none after its first, which is all the window
// needs: it keeps drawing the last.
void ViewWindow::start_screencast()
{
    SIZE const size { m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top };
    if (size.cx <= 0 || size.cy <= 0) {
        stop_screencast();
        return;
    }
    if (size.cx == m_cast.cx && size.cy == m_cast.cy)
        return;
    stop_screencast();
    m_cast = size;
    m_fresh = false;
    m_refreshes_left = refresh_tries;
    int const number = ++m_cast_number;
    std::weak_ptr<ViewWindow*> self = m_self;
    call("Page.startScreencast",
        { { "format", "png" }, { "everyNthFrame", 1 }, { "maxWidth", size.cx }, { "maxHeight", size.cy } },
        [self, number](Json const&, std::string const& error) {
            auto const alive = self.lock();
            if (!alive || (*alive)->m_cast_number != number || !(*alive)->m_window)
                return;
            ViewWindow& view = **alive;
            if (!error.empty()) {
                view.m_cast = {};
                if (view.m_devtools->connected() && --view.m_start_tries_left > 0)
                    SetTimer(view.m_window, retry_timer, retry_delay_ms, nullptr);
                else
                    std::fprintf(stderr, "webview2-standin: the page's screencast does not start: %s\n",
                        error.c_str());
                return;
            }
            SetTimer(view.m_window, refresh_timer, refresh_delay_ms, nullptr);
        });
}

void ViewWindow::stop_screencast()
{
    if (m_window) {
        KillTimer(m_window, retry_timer);
        KillTimer(m_window, refresh_timer);
    }
    if (m_cast.cx == 0)
        return;
    m_cast = {};
    ++m_cast_number;
    call("Page.stopScreencast", Json::object());
}

// A screencast sends its first frame when it starts and the next when the page
// changes; a frame of the page at its new size after a resize, or at all after a new
// start, now and then comes only with the page's next change. Until a frame of the
// view's size came since the start or the resize, the window asks for a screenshot
// of the page now and then.
void ViewWindow::refresh()
{
    if (m_fresh || m_cast.cx == 0 || m_refreshes_left-- <= 0) {
        KillTimer(m_window, refresh_timer);
        return;
    }
    int const frames = m_cast_frames;
    int const number = m_cast_number;
    std::weak_ptr<ViewWindow*> self = m_self;
    call("Page.captureScreenshot", { { "format", "png" } },
        [self, frames, number](Json const& result, std::string const&) {
            auto const alive = self.lock();
            // A frame that came meanwhile is as new as the screenshot.
            if (!alive || (*alive)->m_cast_frames != frames || (*alive)->m_cast_number != number)
                return;
            if (auto const data = result.find("data"); data != result.end() && data->is_string())
                (*alive)->show(data->get_ref<std::string const&>());
        });
}

void ViewWindow::screencast_frame(Json const& params)
{
    // Acknowledged whatever becomes of it: the browser sends no next frame before.
    if (auto const number = params.find("sessionId"); number != params.end())
        call("Page.screencastFrameAck", { { "sessionId", *number } });
    if (m_cast.cx == 0)
        return;
    ++m_cast_frames;
    auto const data = params.find("data");
    if (data != params.end() && data->is_string())
        show(data->get_ref<std::string const&>());
    else
        std::fprintf(stderr, "webview2-standin: a screencast frame has no data\n");
}

void ViewWindow::show(std::string const& base64)
{
    std::string error;
    auto frame = FrameImage::decode(base64, error);
    if (!frame) {
        std::fprintf(stderr, "webview2-standin: %s\n", error.c_str());
        return;
    }
    m_frame = std::move(frame);
    m_fresh = m_frame->width() == m_cast.cx && m_frame->height() == m_cast.cy;
    if (m_window)
        InvalidateRect(m_window, nullptr, FALSE);
}

void ViewWindow::paint()
{
    PAINTSTRUCT paint;
    HDC const target = BeginPaint(m_window, &paint);
    RECT client;
    GetClientRect(m_window, &client);
    int drawn_width = 0;
    int drawn_height = 0;
    if (m_frame) {
        if (HDC const source = CreateCompatibleDC(target)) {
            HGDIOBJ const before = SelectObject(source, m_frame->bitmap());
            BitBlt(target, 0, 0, m_frame->width(), m_frame->height(), source, 0, 0, SRCCOPY);
            SelectObject(source, before);
            DeleteDC(source);
            drawn_width = m_frame->width();
            drawn_height = m_frame->height();
        }
    }
    // What no frame covers yet (no frame, or one of a smaller size before a resize's
    // first frame) is the page's default white.
    auto* const white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT right { drawn_width, 0, client.right, client.bottom };
    RECT below { 0, drawn_height, drawn_width, client.bottom };
    if (right.left < right.right)
        FillRect(target, &right, white);
    if (below.top < below.bottom)
        FillRect(target, &below, white);
    EndPaint(m_window, &paint);
}

LRESULT CALLBACK ViewWindow::procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA)))
        return self->message(message, wparam, lparam);
    return DefWindowProcW(handle, message, wparam, lparam);
}

LRESULT ViewWindow::message(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_NCDESTROY: {
        // The parent window went first and took this one with it.
        HWND const handle = std::exchange(m_window, nullptr);
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        return DefWindowProcW(handle, message, wparam, lparam);
    }
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_TIMER:
        if (wparam == retry_timer) {
            KillTimer(m_window, retry_timer);
            if (m_visible)
                start_screencast();
            return 0;
        }
        if (wparam == refresh_timer) {
            refresh();
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        mouse(message, wparam, lparam);
        return 0;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        mouse(message, wparam, lparam);
        return TRUE;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        wheel(message, wparam, lparam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (key(message, wparam, lparam))
            return 0;
        break;
    case WM_CHAR:
        character(wparam);
        return 0;
    case WM_SYSCHAR:
        // Alt with a character key: the key events went to the page already; the
        // parent's menu keys are not the page's.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wparam, lparam);
}

void ViewWindow::mouse(UINT message, WPARAM wparam, LPARAM lparam)
{
    POINT const at { GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam) };
    WPARAM const keys = GET_KEYSTATE_WPARAM(wparam);
    if (message == WM_MOUSEMOVE) {
        send_mouse("mouseMoved", first_button(keys), at, keys, 0);
        return;
    }
    char const* button = "left";
    if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)
        button = "right";
    else if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP)
        button = "middle";
    else if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP)
        button = GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? "back" : "forward";
    bool const down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN
        || message == WM_XBUTTONDOWN;
    if (down) {
        SetFocus(m_window);
        SetCapture(m_window);
        // A press near the last one, of the same button and soon after it, counts on.
        DWORD const now = GetMessageTime();
        bool const again = m_last_button == button && now - m_last_press_time <= GetDoubleClickTime()
            && std::abs(at.x - m_last_press.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2
            && std::abs(at.y - m_last_press.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        m_click_count = again ? m_click_count + 1 : 1;
        m_last_button = button;
        m_last_press = at;
        m_last_press_time = now;
        send_mouse("mousePressed", button, at, keys, m_click_count);
        return;
    }
    if (buttons(keys) == 0 && GetCapture() == m_window)
        ReleaseCapture();
    send_mouse("mouseReleased", button, at, keys, m_last_button == button ? m_click_count : 1);
}

void ViewWindow::wheel(UINT message, WPARAM wparam, LPARAM lparam)
{
    // The wheel's messages carry screen coordinates.
    POINT at { GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam) };
    ScreenToClient(m_window, &at);
    WPARAM const keys = GET_KEYSTATE_WPARAM(wparam);
    double const notches = static_cast<double>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA;
    if (message == WM_MOUSEWHEEL && (keys & MK_CONTROL) && setting(m_settings.zoom_control_enabled)) {
        // Ctrl with the wheel is the runtime's zoom while its zoom control is on.
        zoom(notches > 0 ? 1 : -1);
        return;
    }
    // Up and right on the wheel are negative and positive scroll deltas.
    if (message == WM_MOUSEWHEEL)
        send_mouse("mouseWheel", "none", at, keys, 0, 0, -notches * pixels_per_notch);
    else
        send_mouse("mouseWheel", "none", at, keys, 0, notches * pixels_per_notch, 0);
}

void ViewWindow::send_mouse(char const* type, char const* button, POINT at, WPARAM keys, int click_count,
    double delta_x, double delta_y)
{
    Json params { { "type", type }, { "x", at.x }, { "y", at.y }, { "button", button },
        { "buttons", buttons(keys) }, { "clickCount", click_count }, { "modifiers", modifiers() } };
    if (std::string_view(type) == "mouseWheel") {
        params["deltaX"] = delta_x;
        params["deltaY"] = delta_y;
    }
    call("Input.dispatchMouseEvent", std::move(params));
}

bool ViewWindow::key(UINT message, WPARAM wparam, LPARAM lparam)
{
    auto const virtual_key = static_cast<UINT>(wparam);
    bool const down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    bool const system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    if (down)
        m_drop_character = false;

    bool browser_keys = setting(m_settings.browser_accelerator_keys_enabled);
    if (m_accelerator && is_accelerator(virtual_key)) {
        COREWEBVIEW2_KEY_EVENT_KIND const kind = message == WM_KEYDOWN ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN
            : message == WM_KEYUP                                      ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP
            : message == WM_SYSKEYDOWN ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                       : COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
        Microsoft::WRL::ComPtr<AcceleratorKeyArgs> args;
        args.Attach(AcceleratorKeyArgs::make<AcceleratorKeyArgs>(kind, virtual_key, lparam, browser_keys));
        // The handler may close the controller, and so this window, before it returns.
        std::weak_ptr<ViewWindow*> const self = m_self;
        AcceleratorHandler const handler = m_accelerator;
        handler(args.Get());
        if (self.expired())
            return true;
        if (args->handled()) {
            m_drop_character = down;
            return true;
        }
        browser_keys = args->browser_key_enabled();
    }
    // Alt+F4 is the top-level window's, as for any child window.
    if (system && virtual_key == VK_F4)
        return false;
    // The browser acts on its keys when they go down, and the page does not see them.
    if (down && browser_keys && browser_key(virtual_key)) {
        m_drop_character = true;
        return true;
    }

    BYTE keyboard[256] {};
    GetKeyboardState(keyboard);
    KeyNames const names = key_names(virtual_key, lparam, keyboard);
    Json params { { "type", down ? "rawKeyDown" : "keyUp" }, { "modifiers", modifiers() },
        { "windowsVirtualKeyCode", virtual_key }, { "key", names.key }, { "code", names.code },
        { "location", names.location }, { "isKeypad", names.location == 3 },
        { "autoRepeat", down && ((lparam >> 30) & 1) }, { "isSystemKey", system } };
    // Chromium acts itself on the browser keys a page leaves alone (Alt+Left goes back,
    // Ctrl+= zooms) only for events that carry the native key code: without it, the
    // browser's keys are off, as the settings or the handler asked. The zoom keys
    // never carry it: the runtime's zoom is the one above.
    if (browser_keys && !zoom_step(virtual_key))
        params["nativeVirtualKeyCode"] = virtual_key;
    call("Input.dispatchKeyEvent", std::move(params));
    return true;
}

void ViewWindow::character(WPARAM wparam)
{
    auto const unit = static_cast<wchar_t>(wparam);
    if (std::exchange(m_drop_character, false))
        return;
    if (IS_HIGH_SURROGATE(unit)) {
        m_high_surrogate = unit;
        return;
    }
    std::wstring text;
    if (IS_LOW_SURROGATE(unit)) {
        if (!m_high_surrogate)
            return;
        text = { std::exchange(m_high_surrogate, 0), unit };
    } else {
        m_high_surrogate = 0;
        // Control characters (Backspace, Tab, Escape, Ctrl with a letter) act through
        // their key press; Enter also types its carriage return.
        if (unit < 0x20 && unit != L'\r')
            return;
        text = { unit };
    }
    std::string const typed = utf8(text);
    call("Input.dispatchKeyEvent",
        { { "type", "char" }, { "text", typed }, { "unmodifiedText", typed },
            { "key", unit == L'\r' ? std::string("Enter") : typed }, { "modifiers", modifiers() } });
}

// The browser's own keys that the program may have to turn off, as the settings and
// the AcceleratorKeyPressed arguments document them: the zoom keys (while the zoom
// control is on), reload, and the developer tools (while they are enabled, which the
// stand-in only reports). True when the browser took the key.
bool ViewWindow::browser_key(UINT virtual_key)
{
    bool const control = held(VK_CONTROL);
    bool const shift = held(VK_SHIFT);
    bool const alt = held(VK_MENU);
    if (auto const step = zoom_step(virtual_key); step && setting(m_settings.zoom_control_enabled)) {
        zoom(*step);
        return true;
    }
    if ((virtual_key == VK_F5 && !alt) || (control && !alt && virtual_key == 'R')) {
        // With Shift or Ctrl+F5, the reload skips the cache.
        call("Page.reload", { { "ignoreCache", shift || (virtual_key == VK_F5 && control) } });
        return true;
    }
    bool const dev_tools_key = (virtual_key == VK_F12 && !control && !alt)
        || (control && shift && !alt && (virtual_key == 'I' || virtual_key == 'C' || virtual_key == 'J'));
    if (dev_tools_key && setting(m_settings.dev_tools_enabled)) {
        std::fprintf(stderr, "webview2-standin: the developer tools would open\n");
        return true;
    }
    return false;
}

// One level in (1) or out (-1), or back to 100% (0). The runtime's zoom is modelled
// as the page's scale factor, which the page reads as visualViewport.scale.
void ViewWindow::zoom(int step)
{
    int const level = step == 0 ? zoom_default : m_zoom + step;
    if (level < 0 || level >= static_cast<int>(zoom_levels.size()))
        return;
    m_zoom = level;
    std::fprintf(
        stderr, "webview2-standin: the page's zoom is %d%%\n", zoom_levels[static_cast<std::size_t>(level)]);
    call("Emulation.setPageScaleFactor",
        { { "pageScaleFactor", zoom_levels[static_cast<std::size_t>(level)] / 100.0 } });
}

}
