#pragma once

#include "devtools.h"
#include "frame_image.h"

#include <windows.h>

#include <WebView2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace standin {

class AcceleratorKeyArgs;

// The settings that the browser's own keys follow, read at each key press, as the
// program may change them at any time. Each unset one reads as the runtime's default
// (TRUE).
struct BrowserKeySettings {
    std::function<bool()> zoom_control_enabled; // ICoreWebView2Settings::IsZoomControlEnabled
    std::function<bool()> browser_accelerator_keys_enabled; // ICoreWebView2Settings3
    std::function<bool()> dev_tools_enabled; // ICoreWebView2Settings::AreDevToolsEnabled
};

// The web view's window inside the program's: a child of the controller's parent
// window, at the controller's bounds, that shows the page's pixels (the target's
// screencast, decoded with WIC) and hands the user's mouse and keys to the page
// (Input.dispatchMouseEvent, Input.dispatchKeyEvent). Key presses pass the
// controller's AcceleratorKeyPressed first, then the few browser keys the runtime
// acts on itself (zoom, reload, developer tools), then reach the page.
// Made, used and destroyed on the UI thread.
class ViewWindow {
public:
    // Raises the controller's AcceleratorKeyPressed with these arguments, inside the
    // key's window message, as the runtime does in windowed mode; the handlers'
    // answers are read from the arguments once it returns.
    using AcceleratorHandler = std::function<void(AcceleratorKeyArgs*)>;

    // Hidden until set_visible(true); `session` is the page target's session.
    ViewWindow(HWND parent, std::shared_ptr<DevTools>, std::string session);
    ViewWindow(ViewWindow const&) = delete;
    ViewWindow& operator=(ViewWindow const&) = delete;
    ~ViewWindow();

    // In the parent's client coordinates, as the controller's Bounds.
    void set_bounds(RECT);
    // Shown: the screencast runs; hidden: it is stopped.
    void set_visible(bool);
    // Gives the view the keyboard focus (the controller's MoveFocus).
    void focus();
    void set_accelerator_handler(AcceleratorHandler);
    void set_browser_key_settings(BrowserKeySettings);

    HWND handle() const { return m_window; }

private:
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT message(UINT, WPARAM, LPARAM);
    void paint();

    void start_screencast();
    void stop_screencast();
    void refresh();
    void screencast_frame(Json const& params);
    // Draws a PNG or JPEG image of the page, in base64.
    void show(std::string const& base64);

    void mouse(UINT message, WPARAM, LPARAM);
    void wheel(UINT message, WPARAM, LPARAM);
    void send_mouse(char const* type, char const* button, POINT, WPARAM keys, int click_count,
        double delta_x = 0, double delta_y = 0);
    // False when the key goes on to DefWindowProcW (Alt+F4 for the top-level window).
    bool key(UINT message, WPARAM, LPARAM);
    void character(WPARAM);
    bool browser_key(UINT virtual_key);
    void zoom(int step);

    void call(std::string const& method, Json params, DevTools::Reply = {});

    std::shared_ptr<DevTools> m_devtools;
    std::string m_session;
    HWND m_window { nullptr };
    int m_listener { 0 };
    // Answers and events that come after the window is gone find this expired.
    std::shared_ptr<ViewWindow*> m_self;

    bool m_visible { false };
    RECT m_bounds {};
    // The size the running screencast was started with; zero when none runs. Each
    // start has a number, so that the answer of a start since replaced is ignored.
    SIZE m_cast {};
    int m_cast_number { 0 };
    int m_start_tries_left { 0 };
    int m_cast_frames { 0 };
    // Whether a frame of the view's size came since the start; screenshots asked
    // for until it does.
    bool m_fresh { false };
    int m_refreshes_left { 0 };
    std::unique_ptr<FrameImage> m_frame;

    AcceleratorHandler m_accelerator;
    BrowserKeySettings m_settings;
    // The WM_CHAR of a key whose press the handler or the browser took is dropped.
    bool m_drop_character { false };
    wchar_t m_high_surrogate { 0 };
    // The runtime's zoom, an index into its zoom levels.
    int m_zoom;

    // The last press, to count double and triple clicks as the system does.
    std::string_view m_last_button;
    POINT m_last_press {};
    DWORD m_last_press_time { 0 };
    int m_click_count { 0 };
};

}
