#pragma once

#include "com_object.h"
#include "devtools.h"
#include "event_list.h"
#include "unimplemented.h"
#include "view_window.h"
#include "web_view.h"

#include <wrl/client.h>

#include <memory>
#include <string>

namespace standin {

// The controller of one web view in the program's window: its bounds become the
// page's viewport and the view window's place, its visibility the page's and the view
// window's, Close ends the page target and the view window.
class Controller final : public ComObject<Unimplemented_ICoreWebView2Controller> {
public:
    Controller(HWND parent, std::shared_ptr<DevTools>, std::string target, Microsoft::WRL::ComPtr<WebView>);
    ~Controller() override;

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;

private:
    HRESULT usable() const;

    HWND m_parent;
    std::shared_ptr<DevTools> m_devtools;
    std::string m_target;
    Microsoft::WRL::ComPtr<WebView> m_web_view;
    RECT m_bounds {};
    bool m_visible { true };
    bool m_closed { false };
    EventList<ICoreWebView2AcceleratorKeyPressedEventHandler> m_accelerator_keys;
    std::unique_ptr<ViewWindow> m_view;
};

}
