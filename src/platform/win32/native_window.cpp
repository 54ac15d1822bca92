/*
 * Runs one top-level program window. `create` makes it with the default procedure, then stores the
 * object in the user data and switches to `procedure`, which forwards to `handle_message`. That
 * reports closes, moves, focus and client-area changes to the listener while `m_reporting` holds.
 * Sizes come in logical units and go out in physical pixels, scaled by the window's DPI over 96.
 * While the window is hidden, requests to minimize, maximize or restore are kept in `m_show_as`
 * and applied by the next `show`. Full screen saves the earlier placement in `m_fullscreen`;
 * `normal_frame` and `place_normal_frame` read and write the normal frame through it, or through
 * the window placement while minimized or maximized.
 */
#include "platform/win32/native_window.h"

#include "platform/win32/wide_text.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>

namespace quarn::win32 {

namespace {

constexpr wchar_t window_class[] = L"CorvanaWindow";
// Posted by close(): the window goes at the next turn of the loop, not inside the
// caller's handler.
constexpr UINT close_now = WM_APP + 2;
// 96, so a window at 144 DPI has a scale factor of 1.5.
constexpr double base_dpi = USER_DEFAULT_SCREEN_DPI;

Result<void> register_class()
{
    HINSTANCE const instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type {};
    type.cbSize = sizeof type;
    // The whole client area is repainted when its width or height changes.
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = DefWindowProcW; // replaced per window, see NativeWindow::procedure
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A class background may be a system color index plus one in place of a brush handle.
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    // The executable's icon group (resource 1); a program without one gets the default.
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    type.lpszClassName = window_class;
    // Already registered counts as success, so every window after the first can register again
    // without failing.
    if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("cannot register the window class (error " + std::to_string(GetLastError()) + ")");
    return {};
}

// A window's normal placement is kept in workspace coordinates, which leave out the
// taskbar's edge of the monitor.
POINT workspace_offset(RECT const& area)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    // When the monitor cannot be read, the offset is (0, 0) and rectangles pass through unchanged.
    if (!GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &info))
        return {};
    // For example, a 40-pixel taskbar along the top of a monitor at (0, 0) gives an offset of (0,
    // 40), so a workspace top of 100 is a screen top of 140.
    return { info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top };
}

RECT workspace_to_screen(RECT area)
{
    POINT const offset = workspace_offset(area);
    OffsetRect(&area, offset.x, offset.y);
    return area;
}

RECT screen_to_workspace(RECT area)
{
    POINT const offset = workspace_offset(area);
    OffsetRect(&area, -offset.x, -offset.y);
    return area;
}

std::uint32_t extent(LONG low, LONG high)
{
    // Clamped to zero, so a rectangle with crossed edges gives size 0 rather than a wrapped, huge
    // unsigned value.
    return static_cast<std::uint32_t>(std::max<LONG>(high - low, 0));
}

}

NativeWindow::NativeWindow(
    std::string label, PageAccess access, NativeWindowListener& listener, bool resizable)
    : m_label(std::move(label))
    , m_access(std::move(access))
    , m_listener(listener)
    , m_resizable(resizable)
{
}

Result<std::unique_ptr<NativeWindow>> NativeWindow::create(
    WindowOptions const& options, PageAccess access, NativeWindowListener& listener)
{
    QUARN_TRY_VOID(register_class());
    // Made before the window so its pointer can go into the user data at once; until the procedure
    // is swapped, messages go to DefWindowProcW.
    std::unique_ptr<NativeWindow> window(
        new NativeWindow(options.label, std::move(access), listener, options.resizable));
    DWORD const extended = options.always_on_top ? WS_EX_TOPMOST : 0;
    HWND const handle = CreateWindowExW(extended, window_class, to_wide(options.title).c_str(),
        window->frame_style(), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    if (!handle)
        return fail("cannot create the window (error " + std::to_string(GetLastError()) + ")");
    window->m_window = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));
    SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NativeWindow::procedure));
    // The size is set once the window exists: only then is the DPI of its monitor known.
    window->set_inner_size({ options.inner_width, options.inner_height });
    if (options.fullscreen)
        window->set_fullscreen(true, FullScreenCause::Opening);
    if (options.visible)
        QUARN_TRY_VOID(window->show());
    return window;
}

NativeWindow::~NativeWindow()
{
    if (m_window) {
        // Turned off first, because DestroyWindow sends WM_DESTROY and the listener must not hear
        // from an object that is being destroyed.
        m_reporting = false;
        DestroyWindow(m_window);
    }
}

LRESULT CALLBACK NativeWindow::procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(handle, message, wparam, lparam);
    return self->handle_message(message, wparam, lparam);
}

LRESULT NativeWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    HWND const handle = m_window;
    // Returns the listener's answer, and false while not reporting. For CloseRequested, true means
    // the listener has taken over the close, so the window stays.
    auto const report
        = [this](WindowEvent event) { return m_reporting && m_listener.window_event(*this, event); };
    switch (message) {
    case close_now:
        // Unlike WM_CLOSE, this destroys the window without asking the listener.
        DestroyWindow(handle);
        return 0;
    case WM_CLOSE:
        if (!report(WindowEvent::CloseRequested))
            DestroyWindow(handle);
        return 0;
    case WM_DESTROY:
        // Cleared first, so messages sent later in destruction go to DefWindowProcW through
        // `procedure`'s null check; the null `m_window` makes the methods that check it do
        // nothing.
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        m_window = nullptr;
        report(WindowEvent::Destroyed);
        return 0;
    case WM_ENTERSIZEMOVE:
        // Held during the user's drag or resize so that the many position changes in between
        // report no Moved.
        m_in_size_move = true;
        break;
    case WM_EXITSIZEMOVE:
        m_in_size_move = false;
        report(WindowEvent::Moved);
        break;
    case WM_WINDOWPOSCHANGED: {
        // The default handling sends WM_SIZE and WM_MOVE.
        LRESULT const result = DefWindowProcW(handle, message, wparam, lparam);
        auto const* change = reinterpret_cast<WINDOWPOS const*>(lparam);
        // `placed` is false only when both SWP_NOMOVE and SWP_NOSIZE are set. For example, a pure
        // z-order change reports nothing unless it also shows, hides or changes the frame.
        bool const placed = (change->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE);
        bool const shown_or_hidden = change->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW);
        if (m_reporting && (placed || shown_or_hidden || (change->flags & SWP_FRAMECHANGED)))
            m_listener.client_area_changed(*this);
        // A drag or a resize by the user is one move, reported when it ends.
        if (placed && !m_in_size_move)
            report(WindowEvent::Moved);
        return result;
    }
    case WM_SETFOCUS:
        if (m_reporting)
            m_listener.focused(*this);
        return 0;
    case WM_DPICHANGED: {
        // The system's suggestion keeps the window's logical size on the new monitor.
        auto const* suggested = reinterpret_cast<RECT const*>(lparam);
        SetWindowPos(handle, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

DWORD NativeWindow::frame_style() const
{
    // WS_OVERLAPPEDWINDOW includes WS_THICKFRAME; the undecorated style has none to begin with, so
    // for it the mask below removes only the maximize box.
    DWORD style
        = m_decorated ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    if (!m_resizable)
        style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // Keeps the window's own painting off its child windows.
    return style | WS_CLIPCHILDREN;
}

// Keeps the states that the system tracks in the style (shown, minimized, maximized).
void NativeWindow::apply_style()
{
    auto const current = static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE));
    DWORD const kept = current & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    // For example, a shown, maximized window keeps WS_VISIBLE and WS_MAXIMIZE while its frame bits
    // change.
    SetWindowLongPtrW(m_window, GWL_STYLE, static_cast<LONG_PTR>(kept | frame_style()));
}

UINT NativeWindow::dpi() const
{
    UINT const dpi = m_window ? GetDpiForWindow(m_window) : 0;
    // A window that is gone, or a GetDpiForWindow result of 0, is read as 96.
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// The frame the window has, or returns to, in its normal state: minimized and
// maximized windows keep it in their placement, a full-screen one in what it left.
RECT NativeWindow::normal_frame() const
{
    if (m_fullscreen)
        return workspace_to_screen(m_fullscreen->placement.rcNormalPosition);
    if (IsIconic(m_window) || IsZoomed(m_window)) {
        WINDOWPLACEMENT placement {};
        placement.length = sizeof placement;
        if (GetWindowPlacement(m_window, &placement))
            return workspace_to_screen(placement.rcNormalPosition);
    }
    RECT frame {};
    // A window in normal state, shown or hidden, has its current frame as its normal frame.
    GetWindowRect(m_window, &frame);
    return frame;
}

void NativeWindow::place_normal_frame(RECT const& frame)
{
    if (m_fullscreen) {
        // In full screen the real frame is the monitor, so the new normal frame is only stored for
        // when full screen ends.
        m_fullscreen->placement.rcNormalPosition = screen_to_workspace(frame);
        return;
    }
    // Only a shown window may take a new placement: setting one shows the window.
    if (IsWindowVisible(m_window) && (IsIconic(m_window) || IsZoomed(m_window))) {
        WINDOWPLACEMENT placement {};
        placement.length = sizeof placement;
        if (GetWindowPlacement(m_window, &placement)) {
            placement.rcNormalPosition = screen_to_workspace(frame);
            // SW_SHOWMINIMIZED would activate the window; SW_SHOWMINNOACTIVE keeps it minimized
            // without taking the focus.
            if (placement.showCmd == SW_SHOWMINIMIZED)
                placement.showCmd = SW_SHOWMINNOACTIVE;
            SetWindowPlacement(m_window, &placement);
            return;
        }
    }
    // Reached for a window in normal state, or a hidden one, which SetWindowPos moves without
    // showing.
    SetWindowPos(m_window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
        SWP_NOZORDER | SWP_NOACTIVATE);
}

Result<void> NativeWindow::show()
{
    if (!m_window)
        return fail("the window is gone");
    if (IsWindowVisible(m_window))
        return {};
    // In full screen the window shows as it is; the kept state is ignored and reset.
    int command = SW_SHOW;
    if (!m_fullscreen) {
        switch (m_show_as) {
        case ShowAs::AsItWas:
            break;
        case ShowAs::Restored:
            command = SW_RESTORE;
            break;
        case ShowAs::Maximized:
            command = SW_SHOWMAXIMIZED;
            break;
        case ShowAs::Minimized:
            command = SW_SHOWMINIMIZED;
            break;
        }
    }
    // Reset so that a kept state applies to one `show` only.
    m_show_as = ShowAs::AsItWas;
    ShowWindow(m_window, command);
    return {};
}

// A hidden window keeps its minimized or maximized state and shows it again.
void NativeWindow::hide()
{
    if (m_window)
        ShowWindow(m_window, SW_HIDE);
}

void NativeWindow::minimize()
{
    if (!m_window)
        return;
    // ShowWindow would make a hidden window visible, so the state waits for `show`.
    if (IsWindowVisible(m_window))
        ShowWindow(m_window, SW_MINIMIZE);
    else
        m_show_as = ShowAs::Minimized;
}

void NativeWindow::unminimize()
{
    if (!m_window)
        return;
    if (IsWindowVisible(m_window)) {
        if (IsIconic(m_window))
            ShowWindow(m_window, SW_RESTORE);
    } else if (m_show_as == ShowAs::Minimized || (m_show_as == ShowAs::AsItWas && IsIconic(m_window))) {
        m_show_as = ShowAs::Restored;
    }
}

void NativeWindow::focus()
{
    // Hidden or minimized windows are left as they are.
    if (m_window && IsWindowVisible(m_window) && !IsIconic(m_window))
        SetForegroundWindow(m_window);
}

bool NativeWindow::is_visible() const
{
    return m_window && IsWindowVisible(m_window);
}

void NativeWindow::close()
{
    // Posted, so the window goes after the caller returns; `close_now` skips CloseRequested.
    if (m_window)
        PostMessageW(m_window, close_now, 0, 0);
}

bool NativeWindow::is_maximized() const
{
    if (!m_window)
        return false;
    if (m_fullscreen)
        return m_fullscreen->maximized;
    if (!IsWindowVisible(m_window)) {
        // Hidden: a kept state decides, and AsItWas falls through to the window's own state.
        if (m_show_as == ShowAs::Maximized)
            return true;
        if (m_show_as != ShowAs::AsItWas)
            return false;
    }
    return IsZoomed(m_window);
}

PhysicalSize NativeWindow::inner_size() const
{
    if (!m_window)
        return {};
    if (IsIconic(m_window)) {
        // A minimized window has no client area: the size it comes back with.
        RECT const frame = normal_frame();
        RECT borders {};
        AdjustWindowRectExForDpi(&borders, static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE)), FALSE,
            static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE)), dpi());
        // For example, at 96 DPI with borders of {-8, -31, 8, 8}, a normal frame from (0, 0) to
        // (816, 639) gives a size of 800 by 600.
        return { extent(frame.left - borders.left, frame.right - borders.right),
            extent(frame.top - borders.top, frame.bottom - borders.bottom) };
    }
    RECT client {};
    GetClientRect(m_window, &client);
    return { extent(client.left, client.right), extent(client.top, client.bottom) };
}

PhysicalPosition NativeWindow::outer_position() const
{
    if (!m_window)
        return {};
    RECT frame {};
    if (IsIconic(m_window))
        frame = normal_frame();
    else
        GetWindowRect(m_window, &frame);
    return { frame.left, frame.top };
}

std::optional<double> NativeWindow::scale_factor() const
{
    // Gives no scale rather than a guessed one when no monitor is under the window.
    if (!m_window || !MonitorFromWindow(m_window, MONITOR_DEFAULTTONULL))
        return std::nullopt;
    return dpi() / base_dpi;
}

std::vector<MonitorArea> NativeWindow::monitors() const
{
    struct Walk {
        NativeWindow const* window;
        std::vector<MonitorArea> found;
    } walk { this, {} };
    // A lambda without captures converts to the MONITORENUMPROC pointer; its state travels through
    // the LPARAM.
    auto const visit = [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        auto& walk = *reinterpret_cast<Walk*>(data);
        MONITORINFO info {};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(monitor, &info))
            return TRUE;
        UINT x = 0;
        UINT y = 0;
        bool const known = SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x;
        // A monitor whose DPI cannot be read takes the window's own.
        UINT const dpi = known ? x : walk.window->dpi();
        RECT const& area = info.rcMonitor;
        walk.found.push_back({ { area.left, area.top },
            { extent(area.left, area.right), extent(area.top, area.bottom) }, dpi / base_dpi });
        return TRUE;
    };
    EnumDisplayMonitors(nullptr, nullptr, visit, reinterpret_cast<LPARAM>(&walk));
    return walk.found;
}

void NativeWindow::set_title(std::string const& title)
{
    if (m_window)
        SetWindowTextW(m_window, to_wide(title).c_str());
}

// The client area stays where it is on the screen; the frame grows or goes around it.
void NativeWindow::set_decorated(bool decorated)
{
    if (!m_window || decorated == m_decorated)
        return;
    m_decorated = decorated;
    if (m_fullscreen)
        return; // the frame comes back, as it now is, when full screen ends
    RECT client {};
    GetClientRect(m_window, &client);
    // Converts the client rectangle's two corner points to screen coordinates.
    MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    apply_style();
    if (IsIconic(m_window) || IsZoomed(m_window)) {
        // Minimized or maximized, the system decides the size; only the frame is redrawn, and the
        // normal frame is kept.
        SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
            SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // Grows the client rectangle by the new frame's borders. For example, at 96 DPI with borders
    // of {-8, -31, 8, 8}, a client area from (100, 100) to (900, 700) gives a frame from (92, 69)
    // to (908, 708).
    AdjustWindowRectExForDpi(&client, static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE)), FALSE,
        static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE)), dpi());
    SetWindowPos(m_window, nullptr, client.left, client.top, client.right - client.left,
        client.bottom - client.top, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeWindow::set_inner_size(LogicalSize size)
{
    if (!m_window)
        return;
    double const scale = dpi() / base_dpi;
    // For example, at 144 DPI, 800 by 600 logical units become 1200 by 900 pixels; each side is at
    // least 1 pixel.
    RECT frame { 0, 0, std::max(1L, std::lround(size.width * scale)),
        std::max(1L, std::lround(size.height * scale)) };
    // Uses `frame_style` rather than the current style, so a full-screen window's popup style does
    // not size the frame it will return to.
    AdjustWindowRectExForDpi(
        &frame, frame_style(), FALSE, static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_EXSTYLE)), dpi());
    RECT const normal = normal_frame();
    // Keeps the normal frame's top-left corner and changes only its size.
    place_normal_frame({ normal.left, normal.top, normal.left + frame.right - frame.left,
        normal.top + frame.bottom - frame.top });
}

void NativeWindow::set_outer_position(PhysicalPosition position)
{
    if (!m_window)
        return;
    RECT frame = normal_frame();
    // Moves the normal frame so its top-left corner is at `position`, keeping its size.
    OffsetRect(&frame, position.x - frame.left, position.y - frame.top);
    place_normal_frame(frame);
}

void NativeWindow::maximize()
{
    if (!m_window)
        return;
    if (m_fullscreen)
        m_fullscreen->maximized = true;
    else if (IsWindowVisible(m_window))
        ShowWindow(m_window, SW_MAXIMIZE);
    else
        m_show_as = ShowAs::Maximized;
}

// Full screen is a borderless window over the whole monitor; leaving it puts back the
// frame and the placement (normal or maximized) the window had. The window has no keys
// of its own that leave it, so what put it there makes no difference here.
void NativeWindow::set_fullscreen(bool fullscreen, FullScreenCause)
{
    if (!m_window || fullscreen == m_fullscreen.has_value())
        return;
    bool const visible = IsWindowVisible(m_window);
    if (fullscreen) {
        FullScreenReturn back {};
        back.placement.length = sizeof back.placement;
        // Saved before anything changes, for the return.
        GetWindowPlacement(m_window, &back.placement);
        // Read before the restore below, which would otherwise make it false.
        back.maximized = is_maximized();
        // A kept maximize now lives in `back.maximized`; a kept minimize stays for the next
        // `show`.
        if (!visible && m_show_as != ShowAs::Minimized)
            m_show_as = ShowAs::AsItWas;
        if (visible && (IsIconic(m_window) || IsZoomed(m_window)))
            ShowWindow(m_window, SW_SHOWNORMAL);
        MONITORINFO info {};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &info);
        // Set here, so that from now on `normal_frame`, `place_normal_frame` and `is_maximized`
        // work through the saved placement.
        m_fullscreen = back;
        auto const current = static_cast<DWORD>(GetWindowLongPtrW(m_window, GWL_STYLE));
        // Replaces the whole style with a borderless popup, keeping only the visibility bit.
        SetWindowLongPtrW(
            m_window, GWL_STYLE, static_cast<LONG_PTR>((current & WS_VISIBLE) | WS_POPUP | WS_CLIPCHILDREN));
        RECT const& area = info.rcMonitor;
        SetWindowPos(m_window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
            SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
        return;
    }
    FullScreenReturn const back = *m_fullscreen;
    m_fullscreen.reset();
    // The style now comes from `frame_style`, with `m_decorated` as it currently is.
    apply_style();
    // SWP_FRAMECHANGED makes the system recompute the frame for the restored style before the
    // window is placed.
    SetWindowPos(m_window, nullptr, 0, 0, 0, 0,
        SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT const frame = workspace_to_screen(back.placement.rcNormalPosition);
    if (!visible) {
        // A hidden window is placed directly, and a saved maximize waits in `m_show_as` for the
        // next `show`.
        SetWindowPos(m_window, nullptr, frame.left, frame.top, frame.right - frame.left,
            frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (back.maximized && m_show_as == ShowAs::AsItWas)
            m_show_as = ShowAs::Maximized;
        return;
    }
    WINDOWPLACEMENT placement = back.placement;
    if (IsIconic(m_window)) {
        // Minimized during full screen, it stays minimized; WPF_RESTORETOMAXIMIZED makes a later
        // restore return it to maximized.
        placement.showCmd = SW_SHOWMINNOACTIVE;
        if (back.maximized)
            placement.flags |= WPF_RESTORETOMAXIMIZED;
    } else {
        placement.showCmd = back.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    }
    SetWindowPlacement(m_window, &placement);
}

void NativeWindow::start_dragging()
{
    if (!m_window || m_fullscreen)
        return;
    POINT cursor {};
    GetCursorPos(&cursor);
    // Posted, not sent: the move loop then runs from the message loop, not inside
    // the page's call.
    ReleaseCapture();
    // HTCAPTION makes the default handling of WM_NCLBUTTONDOWN start the system's move loop, as if
    // the title bar were pressed. Capture is released first so that loop can take the mouse.
    PostMessageW(m_window, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
}

}
