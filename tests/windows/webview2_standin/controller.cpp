#include "controller.h"

#include "accelerator_key_args.h"
#include "share.h"

#include <cstdio>

namespace standin {

Controller::Controller(HWND parent, std::shared_ptr<DevTools> devtools, std::string target,
    Microsoft::WRL::ComPtr<WebView> web_view)
    : m_parent(parent)
    , m_devtools(std::move(devtools))
    , m_target(std::move(target))
    , m_web_view(std::move(web_view))
    , m_view(std::make_unique<ViewWindow>(parent, m_devtools, m_web_view->session()))
{
    m_view->set_accelerator_handler([this](AcceleratorKeyArgs* args) {
        m_accelerator_keys.raise(static_cast<ICoreWebView2Controller*>(this),
            static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    });
    // The settings live as long as the web view, which this holds.
    Settings* const settings = &m_web_view->settings();
    m_view->set_browser_key_settings({ [settings] { return settings->zoom_control_enabled(); },
        [settings] { return settings->browser_accelerator_keys_enabled(); },
        [settings] { return settings->dev_tools_enabled(); } });
    m_view->set_visible(m_visible);
}

// A controller the program lets go of without Close ends its page all the same, as
// the runtime closes a web view whose last reference is gone.
Controller::~Controller()
{
    Close();
}

HRESULT Controller::usable() const
{
    return m_closed ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT Controller::get_IsVisible(BOOL* visible)
{
    if (!visible)
        return E_POINTER;
    *visible = m_visible;
    return usable();
}

// A web view that is not visible is hidden to its page: document.visibilityState and
// visibilitychange, as the runtime makes it.
HRESULT Controller::put_IsVisible(BOOL visible)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    m_visible = visible != FALSE;
    m_web_view->set_hidden(!m_visible);
    m_view->set_visible(m_visible);
    return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds)
{
    if (!bounds)
        return E_POINTER;
    *bounds = m_bounds;
    return usable();
}

// The bounds are the page's viewport. The protocol reads a size of 0 as "no
// override", so an empty rectangle becomes the smallest viewport there is; that it
// was asked for is said, since a program should not hand out empty bounds.
HRESULT Controller::put_Bounds(RECT bounds)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    m_bounds = bounds;
    LONG const width = bounds.right - bounds.left;
    LONG const height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0)
        std::fprintf(
            stderr, "webview2-standin: the controller was given empty bounds (%ldx%ld)\n", width, height);
    m_devtools->call("Emulation.setDeviceMetricsOverride",
        { { "width", width > 0 ? width : 1 }, { "height", height > 0 ? height : 1 },
            { "deviceScaleFactor", 1 }, { "mobile", false } },
        m_web_view->session());
    m_view->set_bounds(bounds);
    return S_OK;
}

// The page always has the focus of the browser (Emulation.setFocusEmulationEnabled);
// the keyboard's focus goes to the view window.
HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    m_view->focus();
    return S_OK;
}

HRESULT Controller::add_AcceleratorKeyPressed(
    ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token)
{
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return m_accelerator_keys.add(handler, token);
}

HRESULT Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token)
{
    return m_accelerator_keys.remove(token);
}

HRESULT Controller::get_ParentWindow(HWND* parent)
{
    if (!parent)
        return E_POINTER;
    *parent = m_parent;
    return usable();
}

// The view window is a child of the parent window and moves with it.
HRESULT Controller::NotifyParentWindowPositionChanged()
{
    return usable();
}

HRESULT Controller::Close()
{
    if (m_closed)
        return S_OK;
    m_closed = true;
    m_view.reset();
    m_web_view->closed();
    m_devtools->call("Target.closeTarget", { { "targetId", m_target } });
    return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view)
{
    if (!web_view)
        return E_POINTER;
    *web_view = nullptr;
    if (HRESULT const state = usable(); FAILED(state))
        return state;
    return share(m_web_view.Get(), web_view);
}

}
