#pragma once

#include "app/platform.h"
#include "core/bridge/page_access.h"
#include "core/result.h"

#include <windows.h>

#include <memory>
#include <string>

namespace quarn::win32 {

class NativeWindow;

// What a native window reports to the one who owns it.
class NativeWindowListener {
public:
    virtual ~NativeWindowListener() = default;
    // Moved, CloseRequested and Destroyed. For a close request: whether it was
    // handled; the window is destroyed when it was not.
    virtual bool window_event(NativeWindow&, WindowEvent) = 0;
    // The client area changed its size or place on the screen, or the window was shown,
    // hidden, minimized or restored: what fills it follows.
    virtual void client_area_changed(NativeWindow&) { }
    // The window took the keyboard focus: what fills it takes it on.
    virtual void focused(NativeWindow&) { }
};

// A top-level Win32 window, aware of each monitor's DPI: the geometry and states of
// quarn::Window over one HWND. It reports Moved, CloseRequested and Destroyed to its
// listener; Created is its owner's to report, once the content exists. Used on the
// UI thread only.
class NativeWindow final : public Window {
public:
    // Creates the window hidden (shown at once when `options.visible`), with its
    // client area at the configured logical size on the primary monitor's scale.
    static Result<std::unique_ptr<NativeWindow>> create(
        WindowOptions const&, PageAccess, NativeWindowListener&);
    NativeWindow(NativeWindow const&) = delete;
    NativeWindow& operator=(NativeWindow const&) = delete;
    // Destroys the window if it still exists, without a word to the listener.
    ~NativeWindow() override;

    std::string const& label() const override { return m_label; }
    Result<void> show() override;
    void hide() override;
    void minimize() override;
    void unminimize() override;
    void focus() override;
    bool is_visible() const override;
    // At the next turn of the message loop.
    void close() override;

    bool is_maximized() const override;
    bool is_fullscreen() const override { return m_fullscreen.has_value(); }
    bool is_decorated() const override { return m_decorated; }
    PhysicalSize inner_size() const override;
    PhysicalPosition outer_position() const override;
    std::optional<double> scale_factor() const override;
    std::vector<MonitorArea> monitors() const override;
    void set_decorated(bool) override;
    void set_inner_size(LogicalSize) override;
    void set_outer_position(PhysicalPosition) override;
    void maximize() override;
    void set_fullscreen(bool, FullScreenCause) override;
    void start_dragging() override;
    PageAccess const& page_access() const override { return m_access; }

    // The content's owner tells it of each committed page.
    PageAccess& page_access() { return m_access; }
    void set_title(std::string const&);
    HWND handle() const { return m_window; }
    bool destroyed() const { return m_window == nullptr; }

private:
    // How a hidden window comes back when it is shown.
    enum class ShowAs { AsItWas, Restored, Maximized, Minimized };
    struct FullScreenReturn {
        WINDOWPLACEMENT placement;
        bool maximized;
    };

    NativeWindow(std::string label, PageAccess, NativeWindowListener&, bool resizable);
    static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
    LRESULT handle_message(UINT, WPARAM, LPARAM);
    DWORD frame_style() const;
    UINT dpi() const;
    void apply_style();
    RECT normal_frame() const;
    void place_normal_frame(RECT const&);

    std::string m_label;
    PageAccess m_access;
    NativeWindowListener& m_listener;
    HWND m_window { nullptr };
    bool m_resizable;
    bool m_decorated { true };
    bool m_in_size_move { false };
    bool m_reporting { true };
    ShowAs m_show_as { ShowAs::AsItWas };
    std::optional<FullScreenReturn> m_fullscreen;
};

}
